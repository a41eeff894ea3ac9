// ZentavoBridge.dll for .NET hosts: the four exports by their decorated
// names and the import report by its plain one, the result codes, and
// wrappers that own every string the library hands out. The DLL is 32-bit: build the host for x86, not AnyCPU. Call
// from an STA thread ([STAThread] on Main, or a Thread with
// SetApartmentState(ApartmentState.STA)); .NET initialises COM on it.
// Ship ZentavoBridge.dll beside the host's .exe: it is loaded from there by
// its full path, never searched for by its name.

using System;
using System.IO;
using System.Runtime.InteropServices;

namespace ZentavoBridge
{
    /// <summary>The library's result codes; GetErrorInfo gives each one's text.</summary>
    public enum ResultCode
    {
        Success = 1000,
        NotRunning = 1001,
        NoFileChosen = 1002,
        NotRegistered = 1003,
        NoConnection = 1004,
        FileNotCreated = 1005,
        SdkTooOld = 1006,
        StandardException = 1007,
        AtlException = 1008,
        UnknownException = 1009,
    }

    /// <summary>Why the last import on a thread ended (ImportReport.Cause).</summary>
    public enum ImportCause
    {
        None = 0,
        RequestFileUnreadable = 1,
        DocumentDamaged = 2,
        Encoding = 3,
        CompanyNotNew = 4,
        RequestRefused = 5,
        ProductFailed = 6,
        VersionOrPresence = 7,
        HostTextInvalid = 8,
        OutOfMemory = 9,
        Cancelled = 10,
        Other = 11,
    }

    /// <summary>The record GetImportReport fills, field for field as the header has it.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct NativeImportReport
    {
        public uint Size;
        public uint Version;
        public int Result;
        public int Cause;
        public IntPtr Message;
        public int DamageByte;
        public int DamageLine;
        public int DamageColumn;
        public int DamageElementIndex;
        public IntPtr DamageElementName;
        public int RefusedChunk;
        public int RefusedElementIndex;
        public IntPtr RefusedElementName;
        public IntPtr RefusedRequestId;
        public int RefusedStatusCode;
        public IntPtr RefusedStatusMessage;
        public int ChunksSubmitted;
        public int ElementsSubmitted;
        public int ElementsAccepted;
        public int RefusalCount;
        public IntPtr Refusals;
    }

    /// <summary>One request Zentavo refused.</summary>
    public sealed class RefusedRequest
    {
        public int Index;
        public string Name;
        public string RequestId;
        public string StatusCode;
        public string StatusMessage;
    }

    /// <summary>The import report with its strings owned; -1 where a number does not apply.</summary>
    public sealed class ImportReport
    {
        public int Result;
        public ImportCause Cause;
        public string Message;
        public int DamageByte, DamageLine, DamageColumn, DamageElementIndex;
        public string DamageElementName;
        public int RefusedChunk, RefusedElementIndex, RefusedStatusCode;
        public string RefusedElementName, RefusedRequestId, RefusedStatusMessage;
        public int ChunksSubmitted, ElementsSubmitted, ElementsAccepted;
        public RefusedRequest[] Refusals;
    }

    /// <summary>
    /// Progress of ExportFileToDesktop: percent of the file read and the
    /// chunker's attempt count. Called on the importing thread, which waits
    /// for it; it must return normally and must not throw.
    /// </summary>
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void ProgressCallback(int percent, uint count);

    /// <summary>The exports exactly as the DLL has them.</summary>
    public static class NativeMethods
    {
        public const string Dll = "ZentavoBridge.dll";

        // Runs before the first export is called. The declarations below name
        // the DLL alone, and the system would search for that name in the
        // current folder and along PATH too, loading whatever file it met
        // first; loaded here by its full path in the host's folder, the
        // module is already there, and each declaration binds to it.
        static NativeMethods()
        {
            string path = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, Dll);
            if (LoadLibraryW(path) == IntPtr.Zero)
            {
                throw new DllNotFoundException(
                    "cannot load " + path + " (error " + Marshal.GetLastWin32Error() +
                    "): ship ZentavoBridge.dll beside the program");
            }
        }

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern IntPtr LoadLibraryW(string path);

        [DllImport(Dll, EntryPoint = "?CreateNewCompanyFile@@YAHXZ",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int CreateNewCompanyFile();

        // The slot is ref, not out: the library leaves it as it was on every
        // result but 1000, so it must hold IntPtr.Zero before the call.
        [DllImport(Dll, EntryPoint = "?ExportFileToDesktop@@YAHFFFPA_W000P6GXHK@ZPAPA_W@Z",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ExportFileToDesktop(
            short requiredFirst, short requiredSecond, short requiredThird,
            [MarshalAs(UnmanagedType.LPWStr)] string connectText1,
            [MarshalAs(UnmanagedType.LPWStr)] string connectText2,
            [MarshalAs(UnmanagedType.LPWStr)] string requestPath,
            [MarshalAs(UnmanagedType.LPWStr)] string progressLabel,
            ProgressCallback progress,
            ref IntPtr responses);

        [DllImport(Dll, EntryPoint = "?ExportXMLToDesktop@@YAHFFFPA_W000PAPA_W@Z",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ExportXMLToDesktop(
            short requiredFirst, short requiredSecond, short requiredThird,
            [MarshalAs(UnmanagedType.LPWStr)] string connectText1,
            [MarshalAs(UnmanagedType.LPWStr)] string connectText2,
            [MarshalAs(UnmanagedType.LPWStr)] string requestText,
            [MarshalAs(UnmanagedType.LPWStr)] string progressLabel,
            ref IntPtr responses);

        // A reference parameter in C++, a pointer at the binary level.
        [DllImport(Dll, EntryPoint = "?GetErrorInfo@@YAXHAAPA_W@Z",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern void GetErrorInfo(int code, ref IntPtr message);

        // A plain C name; Size must be set before the call.
        [DllImport(Dll, EntryPoint = "GetImportReport",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int GetImportReport(ref NativeImportReport report);
        // A plain C name. Called from another thread than the import's.
        [DllImport(Dll, EntryPoint = "CancelImport",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int CancelImport();
    }

    /// <summary>The exports for .NET code: strings owned, the callback kept alive.</summary>
    public static class Bridge
    {
        /// <summary>The text of a result code; empty for a code without one.</summary>
        public static string Message(int code)
        {
            IntPtr message = IntPtr.Zero;
            NativeMethods.GetErrorInfo(code, ref message);
            return TakeBstr(message);
        }

        public static string Message(ResultCode code)
        {
            return Message((int)code);
        }

        /// <summary>
        /// Asks every import that runs now to stop before its next chunk, from
        /// any thread (a Cancel button's, say); the import then returns 1009
        /// with its session closed. How many imports were asked.
        /// </summary>
        public static int CancelImport()
        {
            return NativeMethods.CancelImport();
        }

        /// <summary>Lets the user choose a new company file and has Zentavo create it.</summary>
        public static ResultCode CreateNewCompanyFile()
        {
            return (ResultCode)NativeMethods.CreateNewCompanyFile();
        }

        /// <summary>
        /// Imports the request document at |requestPath|. |onProgress| may
        /// be null; without a label no progress is reported.
        /// </summary>
        public static ResultCode ImportFile(Version required, string requestPath,
                                            string progressLabel, Action<int, uint> onProgress,
                                            string connectText1 = null, string connectText2 = null)
        {
            // The library calls the delegate until the import returns; the
            // collector knows nothing of that, hence the KeepAlive below.
            ProgressCallback callback = null;
            if (onProgress != null)
            {
                callback = (percent, count) =>
                {
                    // Nothing may be thrown back into the library.
                    try { onProgress(percent, count); } catch (Exception) { }
                };
            }
            IntPtr responses = IntPtr.Zero;
            int result = NativeMethods.ExportFileToDesktop(
                Part(required.Major), Part(required.Minor), Part(required.Build),
                connectText1, connectText2, requestPath, progressLabel, callback, ref responses);
            GC.KeepAlive(callback);
            TakeBstr(responses);
            return (ResultCode)result;
        }

        /// <summary>Imports the request document |requestText| itself; no progress.</summary>
        public static ResultCode ImportText(Version required, string requestText,
                                            string connectText1 = null, string connectText2 = null)
        {
            IntPtr responses = IntPtr.Zero;
            int result = NativeMethods.ExportXMLToDesktop(
                Part(required.Major), Part(required.Minor), Part(required.Build),
                connectText1, connectText2, requestText, null, ref responses);
            TakeBstr(responses);
            return (ResultCode)result;
        }

        /// <summary>
        /// The report of the last import on the calling thread; null when
        /// the library could not make it (out of memory).
        /// </summary>
        public static ImportReport LastImportReport()
        {
            var raw = new NativeImportReport();
            raw.Size = (uint)Marshal.SizeOf(typeof(NativeImportReport));
            if (NativeMethods.GetImportReport(ref raw) != (int)ResultCode.Success) return null;
            var report = new ImportReport
            {
                Result = raw.Result,
                Cause = (ImportCause)raw.Cause,
                Message = TakeBstr(raw.Message),
                DamageByte = raw.DamageByte,
                DamageLine = raw.DamageLine,
                DamageColumn = raw.DamageColumn,
                DamageElementIndex = raw.DamageElementIndex,
                DamageElementName = TakeBstr(raw.DamageElementName),
                RefusedChunk = raw.RefusedChunk,
                RefusedElementIndex = raw.RefusedElementIndex,
                RefusedElementName = TakeBstr(raw.RefusedElementName),
                RefusedRequestId = TakeBstr(raw.RefusedRequestId),
                RefusedStatusCode = raw.RefusedStatusCode,
                RefusedStatusMessage = TakeBstr(raw.RefusedStatusMessage),
                ChunksSubmitted = raw.ChunksSubmitted,
                ElementsSubmitted = raw.ElementsSubmitted,
                ElementsAccepted = raw.ElementsAccepted,
            };
            // Five NUL-ended fields a request, all in one string.
            string[] fields = TakeBstr(raw.Refusals).Split('\0');
            int count = Math.Min(raw.RefusalCount, fields.Length / 5);
            report.Refusals = new RefusedRequest[count];
            for (int i = 0; i < count; ++i)
            {
                report.Refusals[i] = new RefusedRequest
                {
                    Index = int.Parse(fields[5 * i], System.Globalization.CultureInfo.InvariantCulture),
                    Name = fields[5 * i + 1],
                    RequestId = fields[5 * i + 2],
                    StatusCode = fields[5 * i + 3],
                    StatusMessage = fields[5 * i + 4],
                };
            }
            return report;
        }

        // A component of the required SDK version; Version gives -1 for one
        // that was left out, which means 0 here.
        static short Part(int component)
        {
            return checked((short)Math.Max(component, 0));
        }

        // Reads and frees a BSTR that the library handed over; every one is
        // freed exactly once, and a null one is empty.
        static string TakeBstr(IntPtr text)
        {
            if (text == IntPtr.Zero) return string.Empty;
            try
            {
                return Marshal.PtrToStringBSTR(text);
            }
            finally
            {
                Marshal.FreeBSTR(text);
            }
        }
    }
}
