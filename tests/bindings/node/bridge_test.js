'use strict';
// The Node.js binding as an Electron or Node host uses it, in a 32-bit
// node.exe: the exports called through koffi, every BSTR they hand out read
// and freed once, against the simulated product as a separate program.
// Environment: ZB_BINDING (bindings/node), ZB_BIN (the DLL and ZentavoSim),
// ZB_EXAMPLES, ZB_SCRATCH (a folder of this run), ZB_VERSION.

const assert = require('node:assert/strict');
const {spawn, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {describe, it, before, after} = require('node:test');

const {Bridge, ResultCode, initializeCom} = require(process.env.ZB_BINDING);

const bin = process.env.ZB_BIN;
const dllPath = path.win32.join(bin, 'ZentavoBridge.dll');
const simulator = path.win32.join(bin, 'ZentavoSim.exe');
const smallImport = path.win32.join(process.env.ZB_EXAMPLES, 'small-import.xml');
const scratch = process.env.ZB_SCRATCH;

function customers(first, last) {
  let text = '<?xml version="1.0" encoding="UTF-8" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = "stopOnError">';
  for (let id = first; id <= last; ++id) {
    text += `\n<CustomerAddRq requestID = "${id}"><CustomerAdd><Name>Kund\u00F6 ${id}` +
      '</Name></CustomerAdd></CustomerAddRq>';
  }
  return text + '\n</ZVXMLMsgsRq>\n</ZVXML>\n';
}

function runProduct(...args) {
  const run = spawnSync(simulator, args, {encoding: 'utf8', timeout: 60000});
  assert.equal(run.status, 0, `ZentavoSim ${args.join(' ')}: ${run.stdout}${run.stderr}`);
  return run.stdout;
}

// The bridge with every BSTR it frees counted: each one the library handed
// out must be freed exactly once.
function countingBridge() {
  const bridge = new Bridge(dllPath);
  const freeBstr = bridge._freeBstr;
  bridge.freed = [];
  bridge._freeBstr = (bstr) => {
    bridge.freed.push(bstr);
    freeBstr(bstr);
  };
  return bridge;
}

describe('the binding', () => {
  it('ships with the version of the DLL', () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(process.env.ZB_BINDING, 'package.json')));
    assert.equal(manifest.version, process.env.ZB_VERSION);
  });

  it('takes the DLL by its full path only', () => {
    for (const bad of ['ZentavoBridge.dll', '.\\ZentavoBridge.dll', 'bin/ZentavoBridge.dll', '']) {
      assert.throws(() => new Bridge(bad), TypeError, bad);
    }
  });

  it('refuses arguments that the exports cannot take, before any call', () => {
    const bridge = countingBridge();
    for (const required of [[13, 0], [13, 0, 0, 0], [40000, 0, 0], [13.5, 0, 0], '13.0.0']) {
      assert.throws(() => bridge.exportXml({required, text: ''}), RangeError, String(required));
    }
    assert.throws(() => bridge.exportXml({text: 42}), TypeError);
    assert.throws(() => bridge.exportFile({path: smallImport, onProgress: 'no'}), TypeError);
    assert.deepEqual(bridge.freed, []);
    bridge.close();
  });

  it('reads and frees the text of every code', () => {
    const bridge = countingBridge();
    const cases = [
      [ResultCode.Success, 'Success'],
      [ResultCode.NotRunning, 'Zentavo must be running before attempting to create a new file.'],
      [ResultCode.NotRegistered, 'Internal error: Unable to read ZVW registry entries.'],
      [ResultCode.UnknownException, 'Internal error: Unknown exception'],
      [5, ''],
      [-1, ''],
    ];
    for (const [code, text] of cases) assert.equal(bridge.message(code), text, String(code));
    assert.equal(bridge.freed.length, cases.length);
    bridge.close();
  });
});

describe('without a running product', () => {
  before(() => assert.ok(initializeCom() >= 0));

  it('every call that needs the product says so, and hands out nothing', () => {
    const bridge = countingBridge();
    assert.deepEqual(bridge.exportXml({text: customers(1, 3)}),
        {code: ResultCode.NotRunning, responses: null});
    assert.deepEqual(bridge.exportFile({path: smallImport}),
        {code: ResultCode.NotRunning, responses: null});
    assert.equal(bridge.createNewCompanyFile(), ResultCode.NotRunning);
    assert.deepEqual(bridge.freed, []);
    bridge.close();
  });
});

describe('with the product running as a program of its own', () => {
  const company = path.win32.join(scratch, 'node-host.zvw');
  let product = null;

  before(() => {
    assert.ok(initializeCom() >= 0);
    runProduct('/RegServer');
    product = spawn(simulator, ['--company', company], {stdio: 'ignore'});
    runProduct('--wait', '30');
  });

  after(() => {
    if (product) {
      spawnSync(simulator, ['--close'], {timeout: 60000});
    }
    runProduct('/UnregServer');
  });

  it('imports a file with progress, and frees the response', () => {
    const bridge = countingBridge();
    const reports = [];
    const result = bridge.exportFile({
      path: smallImport,
      progressLabel: 'From Node',
      onProgress: (percent, count) => reports.push([percent, count]),
    });
    assert.deepEqual(result, {code: ResultCode.Success, responses: ''});
    assert.equal(bridge.freed.length, 1);
    assert.ok(reports.length >= 1);
    for (let i = 1; i < reports.length; ++i) {
      assert.ok(reports[i][0] >= reports[i - 1][0], 'percent never falls');
      assert.ok(reports[i][1] > reports[i - 1][1], 'the count grows');
    }
    assert.match(runProduct('--print', company), /^Records: 25$/m);
    bridge.close();
  });

  it('imports text that is not ASCII as it stands', () => {
    const bridge = countingBridge();
    assert.deepEqual(bridge.exportXml({text: customers(1, 250)}),
        {code: ResultCode.Success, responses: ''});
    assert.equal(bridge.freed.length, 1);
    const listing = runProduct('--print', company);
    assert.match(listing, /^Records: 275$/m);
    bridge.close();
  });

  it('a progress callback that throws does not cross the DLL, and is thrown after', () => {
    const bridge = countingBridge();
    const document = path.win32.join(scratch, 'node-host-progress.xml');
    fs.writeFileSync(document, customers(1, 300));
    let calls = 0;
    assert.throws(() => bridge.exportFile({
      path: document,
      progressLabel: 'Throwing',
      onProgress: () => {
        ++calls;
        throw new Error('from the host');
      },
    }), /from the host/);
    assert.equal(calls, 1, 'no report after the first exception');
    // The import ran on to its end, and its response was freed all the same.
    assert.equal(bridge.freed.length, 1);
    assert.match(runProduct('--print', company), /^Records: 575$/m);
    bridge.close();
  });
});
