// ZentavoBridge.dll for .NET hosts: the four exports by their decorated
// names, the result codes, and wrappers that own every string the library
// hands out. The DLL is 32-bit: build the host for x86, not AnyCPU. Call
// from an STA thread ([STAThread] on Main, or a Thread with
// SetApartmentState(ApartmentState.STA)); .NET initialises COM on it.

using System;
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
