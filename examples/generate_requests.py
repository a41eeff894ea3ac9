#!/usr/bin/env python3
"""Writes a ZVXML request document of N add requests to standard output.

    examples/generate_requests.py N [--seed S] [--on-error stopOnError|continueOnError]
                                    [--cut-inside K]

The document is UTF-8 and says so in its XML declaration. It opens with a few
accounts, then customers and vendors, then service items, then invoices and
bills that refer to them by name, in roughly the proportions of a small
business's first import. Names mix plain ASCII with accented, Cyrillic, Greek
and CJK text, and a few carry characters that XML must escape. The same N and
seed always give the same bytes. --cut-inside K ends the document in the
middle of the K-th request, as a transfer that broke off would leave it.
"""

import argparse
import random
import sys
from datetime import date, timedelta
from xml.sax.saxutils import escape

FIRST_NAMES = ["Anna", "Björn", "Chloé", "Dmitri", "Élodie", "Fatima", "Giorgos", "Hana",
               "Ines", "Jürgen", "Kaito", "Łukasz", "María", "Nikolai", "Oğuz", "Priya",
               "Renée", "Søren", "Tomás", "Zoë", "Ярослава", "Αλέξανδρος", "美咲", "陳"]
LAST_NAMES = ["Andersson", "Brontë", "Castaño", "Dvořák", "Eriksen", "Fernández", "Gómez",
              "Håkansson", "Ibáñez", "Jovanović", "Kowalski", "Lefèvre", "Müller", "Núñez",
              "O'Brien", "Papadopoulos", "Quiñones", "Rossi", "Schäfer", "Tanaka", "Øster",
              "Иванова", "Παπαδάκη", "山田"]
COMPANY_WORDS = ["Nordlicht", "Café", "Bäckerei", "Ferretería", "Éclair", "Smörgås", "Żabka",
                 "Kaffeehaus", "Atelier", "Taverna", "Kōgyō", "Baumarkt", "Librería", "Brasserie",
                 "Молоко", "Ακρόπολη", "東京"]
COMPANY_SUFFIXES = ["GmbH", "S.A.", "AB", "Ltd.", "& Söhne", "S.r.l.", "Oy", "K.K.", "& Co."]
STREETS = ["Hauptstraße", "Rue de la Paix", "Calle Mayor", "Storgatan", "Via Roma",
           "Königsallee", "Åsgatan", "ulica Długa", "Главная улица"]
CITIES = [("München", "80331", "DE"), ("Lyon", "69002", "FR"), ("Sevilla", "41001", "ES"),
          ("Malmö", "21120", "SE"), ("Kraków", "31-001", "PL"), ("Zürich", "8001", "CH"),
          ("Αθήνα", "10552", "GR"), ("Санкт-Петербург", "190000", "RU"), ("大阪", "530-0001", "JP")]
ACCOUNTS = [("Checking — Sparkasse", "Bank"), ("Savings — Crédit Mutuel", "Bank"),
            ("Accounts Receivable", "AccountsReceivable"), ("Accounts Payable", "AccountsPayable"),
            ("Sales — Services", "Income"), ("Sales — Products", "Income"),
            ("Rent & Utilities", "Expense"), ("Office Supplies", "Expense"),
            ("Travel — Reisekosten", "Expense"), ("Cost of Goods Sold", "CostOfGoodsSold")]
SERVICES = ["Consulting hour", "Übersetzung (per page)", "Design review", "Café catering",
            "Installation — on site", "Wartung & Pflege", "Formation / training day",
            "Photography session", "Support contract (month)", "Réparation express"]


def element(name, value):
    return "<%s>%s</%s>" % (name, escape(str(value)), name)


def address(rng):
    city, postal, country = rng.choice(CITIES)
    return ("<BillAddress>" + element("Addr1", "%s %d" % (rng.choice(STREETS), rng.randint(1, 199)))
            + element("City", city) + element("PostalCode", postal)
            + element("Country", country) + "</BillAddress>")


def person(rng):
    return "%s %s" % (rng.choice(FIRST_NAMES), rng.choice(LAST_NAMES))


def company_name(rng, serial):
    return "%s %s %s #%d" % (rng.choice(COMPANY_WORDS), rng.choice(LAST_NAMES),
                             rng.choice(COMPANY_SUFFIXES), serial)


def customer_add(rng, name):
    contact = person(rng)
    return ("<CustomerAdd>" + element("Name", name) + element("CompanyName", name)
            + element("Contact", contact) + address(rng)
            + element("Phone", "+%d %d %07d" % (rng.randint(30, 49), rng.randint(10, 99),
                                                 rng.randint(0, 9999999)))
            + element("Email", "info%d@example.com" % rng.randint(1, 99999))
            + element("OpenBalance", "%.2f" % (rng.randint(0, 500000) / 100.0))
            + "</CustomerAdd>")


def vendor_add(rng, name):
    return ("<VendorAdd>" + element("Name", name) + element("CompanyName", name) + address(rng)
            + element("VendorTaxIdent", "%s%09d" % (rng.choice(["DE", "FR", "SE", "ES"]),
                                                    rng.randint(0, 999999999)))
            + element("TermsRef", "Net %d" % rng.choice([14, 30, 60])) + "</VendorAdd>")


def account_add(name, kind, number):
    return ("<AccountAdd>" + element("Name", name) + element("AccountType", kind)
            + element("AccountNumber", number) + "</AccountAdd>")


def item_add(rng, name):
    return ("<ItemServiceAdd>" + element("Name", name)
            + "<SalesOrPurchase>" + element("Desc", name)
            + element("Price", "%.2f" % (rng.randint(1500, 25000) / 100.0))
            + "<AccountRef>" + element("FullName", "Sales — Services") + "</AccountRef>"
            + "</SalesOrPurchase></ItemServiceAdd>")


def lines(rng, items):
    out = []
    for _ in range(rng.randint(1, 4)):
        out.append("<InvoiceLineAdd><ItemRef>" + element("FullName", rng.choice(items))
                   + "</ItemRef>" + element("Quantity", rng.randint(1, 12))
                   + "</InvoiceLineAdd>")
    return "".join(out)


def invoice_add(rng, customer, items, serial, day):
    return ("<InvoiceAdd><CustomerRef>" + element("FullName", customer) + "</CustomerRef>"
            + element("TxnDate", day.isoformat()) + element("RefNumber", "INV-%05d" % serial)
            + element("Memo", rng.choice(["Merci !", "Vielen Dank für Ihren Auftrag",
                                          "Gracias por su compra", "Спасибо", "ありがとう",
                                          "Payment due in 30 days"]))
            + lines(rng, items) + "</InvoiceAdd>")


def bill_add(rng, vendor, serial, day):
    return ("<BillAdd><VendorRef>" + element("FullName", vendor) + "</VendorRef>"
            + element("TxnDate", day.isoformat()) + element("RefNumber", "B-%05d" % serial)
            + "<ExpenseLineAdd><AccountRef>"
            + element("FullName", rng.choice(["Rent & Utilities", "Office Supplies",
                                              "Travel — Reisekosten"]))
            + "</AccountRef>" + element("Amount", "%.2f" % (rng.randint(500, 400000) / 100.0))
            + "</ExpenseLineAdd></BillAdd>")


def requests(count, rng):
    """Yields (kind, body) pairs: first the accounts, then the parties and
    items, then transactions that refer to them."""
    accounts = ACCOUNTS[:min(len(ACCOUNTS), max(1, count // 20))]
    rest = count - len(accounts)
    parties = max(1, rest * 2 // 10) if rest > 0 else 0
    vendors = parties // 4
    customers = parties - vendors
    items = min(len(SERVICES), max(1, rest // 20)) if rest - parties > 0 else 0
    transactions = rest - customers - vendors - items

    for number, (name, kind) in enumerate(accounts, start=1000):
        yield "Account", account_add(name, kind, number)
    customer_names = [company_name(rng, serial) for serial in range(1, customers + 1)]
    vendor_names = [company_name(rng, serial) for serial in range(customers + 1,
                                                                   customers + vendors + 1)]
    for name in customer_names:
        yield "Customer", customer_add(rng, name)
    for name in vendor_names:
        yield "Vendor", vendor_add(rng, name)
    item_names = SERVICES[:items]
    for name in item_names:
        yield "ItemService", item_add(rng, name)
    day = date(2024, 1, 2)
    for serial in range(1, transactions + 1):
        day += timedelta(days=rng.choice([0, 0, 1]))
        if vendor_names and rng.random() < 0.25:
            yield "Bill", bill_add(rng, rng.choice(vendor_names), serial, day)
        elif customer_names and item_names:
            yield "Invoice", invoice_add(rng, rng.choice(customer_names), item_names, serial, day)
        else:
            yield "Customer", customer_add(rng, company_name(rng, 100000 + serial))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("count", type=int, help="number of add requests")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--on-error", default="stopOnError",
                        choices=["stopOnError", "continueOnError"])
    parser.add_argument("--cut-inside", type=int, metavar="K",
                        help="end the document in the middle of the K-th request")
    args = parser.parse_args()
    if args.count < 0:
        parser.error("count must not be negative")
    if args.cut_inside is not None and not 1 <= args.cut_inside <= args.count:
        parser.error("--cut-inside must name one of the requests, 1 to N")

    rng = random.Random(args.seed)
    out = ['<?xml version="1.0" encoding="UTF-8" ?>\n<ZVXML>\n',
           '<ZVXMLMsgsRq onError = "%s">\n' % args.on_error]
    for request_id, (kind, body) in enumerate(requests(args.count, rng), start=1):
        text = '<%sAddRq requestID = "%d">%s</%sAddRq>\n' % (kind, request_id, body, kind)
        if request_id == args.cut_inside:
            out.append(text[:len(text) // 2])
            break
        out.append(text)
    else:
        out.append("</ZVXMLMsgsRq>\n</ZVXML>\n")
    sys.stdout.buffer.write("".join(out).encode("utf-8"))


if __name__ == "__main__":
    main()
