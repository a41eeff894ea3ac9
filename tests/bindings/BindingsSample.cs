// A host of the C# bindings, as the guide shows one: compiled in the tests
// with the bindings, so that their use compiles as well as their declarations.

using System;
using ZentavoBridge;

static class BindingsSample
{
    [STAThread]
    static int Main(string[] args)
    {
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: BindingsSample REQUEST_FILE");
            return 2;
        }
        ResultCode result = Bridge.ImportFile(new Version(13, 0, 0), args[0], "Importing",
                                              (percent, count) => Console.Write("\r{0,3}%  {1}", percent, count));
        Console.WriteLine();
        Console.WriteLine("{0}: {1}", (int)result, Bridge.Message(result));
        ImportReport report = Bridge.LastImportReport();
        if (report != null)
        {
            Console.WriteLine("cause {0}: {1}; {2} of {3} request elements accepted", report.Cause,
                              report.Message, report.ElementsAccepted, report.ElementsSubmitted);
            foreach (RefusedRequest refused in report.Refusals)
                Console.WriteLine("refused: {0} {1}: {2}", refused.Index, refused.Name, refused.StatusMessage);
        }
        return result == ResultCode.Success ? 0 : 1;
    }
}
