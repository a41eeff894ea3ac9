#ifndef ZENTAVOBRIDGE_H
#define ZENTAVOBRIDGE_H

/*
 * ZentavoBridge.dll: feeds accounting data into the running Zentavo desktop
 * product through its SDK, and creates new company files.
 *
 * This header needs nothing else. The four functions are C++ functions with
 * the caller-cleans-up convention (__cdecl); the DLL exports them under their
 * Visual C++ decorated names (ZENTAVOBRIDGE_EXPORT_* below), so a host built
 * with Visual C++ links them through ZentavoBridge.lib by their whole
 * signatures, and any other host binds them with GetProcAddress and the
 * pointer types below.
 *
 * Threads and COM: every function runs synchronously on the caller's thread.
 * All but GetErrorInfo need Zentavo running and COM initialised on that
 * thread by the host (CoInitialize or CoInitializeEx); the library never
 * initialises COM itself. CreateNewCompanyFile shows a modal dialog, so its
 * thread must be able to run one.
 *
 * Strings: every wide text passed in stays the host's and is only read. Every
 * string handed out (responses, message) is a new BSTR that the host owns and
 * frees with SysFreeString; the library writes the host's slot without
 * looking at or freeing what it held before.
 */

#if defined(_MSC_VER) || defined(__MINGW32__) || defined(__clang__) || defined(__GNUC__)
#define ZENTAVOBRIDGE_CDECL __cdecl
#define ZENTAVOBRIDGE_STDCALL __stdcall
#else
#define ZENTAVOBRIDGE_CDECL
#define ZENTAVOBRIDGE_STDCALL
#endif

#if defined(ZENTAVOBRIDGE_BUILDING)
#define ZENTAVOBRIDGE_API
#elif defined(_MSC_VER)
#define ZENTAVOBRIDGE_API __declspec(dllimport)
#else
#define ZENTAVOBRIDGE_API
#endif

/* Result codes. 1000 is the one success; GetErrorInfo gives each code's text. */
enum ZentavoResultCode {
  ZENTAVO_RESULT_SUCCESS = 1000,
  ZENTAVO_RESULT_NOT_RUNNING = 1001,        /* no Zentavo main window when the call began */
  ZENTAVO_RESULT_NO_FILE_CHOSEN = 1002,     /* CreateNewCompanyFile: dialog cancelled */
  ZENTAVO_RESULT_NOT_REGISTERED = 1003,     /* CreateNewCompanyFile: no automation class */
  ZENTAVO_RESULT_NO_CONNECTION = 1004,      /* CreateNewCompanyFile: automation object not made */
  ZENTAVO_RESULT_FILE_NOT_CREATED = 1005,   /* CreateNewCompanyFile: Zentavo refused */
  ZENTAVO_RESULT_SDK_TOO_OLD = 1006,        /* imports: SDK older than required, or none */
  ZENTAVO_RESULT_STANDARD_EXCEPTION = 1007, /* imports: internal standard-library failure */
  ZENTAVO_RESULT_ATL_EXCEPTION = 1008,      /* imports: kept for hosts; never returned today */
  ZENTAVO_RESULT_UNKNOWN_EXCEPTION = 1009   /* imports: any other failure of the import */
};

/*
 * Progress of ExportFileToDesktop, called on the import's thread after each
 * submitted chunk of at most 100 request elements: percent of the file read
 * (0 to 100, never falling; the last report of a complete document stays
 * below 100, as the block's closing tags are never read) and the chunker's
 * attempt count: the elements read so far plus the failed attempt that ended
 * the document, so 251 after a document of 250 elements.
 * Keep it cheap: the import waits for it. It must return normally: neither
 * a C++ exception nor a structured exception may leave it.
 */
typedef void(ZENTAVOBRIDGE_STDCALL* ProgressCallback)(int percent, unsigned long count);

#ifdef __cplusplus

/*
 * Lets the user choose a new company file (*.zvw) in a save dialog and has
 * Zentavo create it. Returns 1000 to 1005.
 */
ZENTAVOBRIDGE_API int ZENTAVOBRIDGE_CDECL CreateNewCompanyFile();

/*
 * Imports the ZVXML request document in the file at requestPath into the
 * company open in Zentavo, which must be new and empty (at most 3 accounts).
 * The file is read in the system's ANSI code page, or as UTF-8 when it starts
 * with a byte order mark or declares encoding="UTF-8"; it is opened without
 * sharing while the import runs. Requests go to Zentavo in chunks of at most
 * 100; chunks accepted before a failure stay accepted.
 * required*: the lowest SDK version accepted, most significant first.
 * connectText1/2: passed to the SDK's Connect (null is allowed).
 * progressLabel: progress is reported only when non-null and non-empty.
 * progress: may be null.
 * responses: on 1000 receives a new, empty BSTR that the host frees (null
 * when memory ran out for it: the import itself succeeded); otherwise left
 * as it was. May be null, and then nothing is stored.
 * Returns 1000, 1001, 1006, 1007 or 1009.
 */
ZENTAVOBRIDGE_API int ZENTAVOBRIDGE_CDECL
ExportFileToDesktop(short requiredFirst, short requiredSecond, short requiredThird,
                    wchar_t* connectText1, wchar_t* connectText2, wchar_t* requestPath,
                    wchar_t* progressLabel, ProgressCallback progress, wchar_t** responses);

/*
 * As ExportFileToDesktop, with the request document itself as requestText
 * (null counts as empty) and no progress reports. The text reaches Zentavo
 * unchanged, whatever its characters; a text that is not valid UTF-16 (an
 * unpaired surrogate) is refused with 1009.
 */
ZENTAVOBRIDGE_API int ZENTAVOBRIDGE_CDECL ExportXMLToDesktop(
    short requiredFirst, short requiredSecond, short requiredThird, wchar_t* connectText1,
    wchar_t* connectText2, wchar_t* requestText, wchar_t* progressLabel, wchar_t** responses);

/*
 * Sets message to a new BSTR with the text of code, or an empty BSTR for a
 * code without one. Works without Zentavo and without COM. A host that binds
 * the reference as a pointer may pass null: nothing is done. Not the system
 * function of the same name, which takes other parameters.
 */
ZENTAVOBRIDGE_API void ZENTAVOBRIDGE_CDECL GetErrorInfo(int code, wchar_t*& message);

#endif /* __cplusplus */

/* Names and pointer types for binding with GetProcAddress. */
#define ZENTAVOBRIDGE_EXPORT_CREATE_NEW_COMPANY_FILE "?CreateNewCompanyFile@@YAHXZ"
#define ZENTAVOBRIDGE_EXPORT_EXPORT_FILE_TO_DESKTOP \
  "?ExportFileToDesktop@@YAHFFFPA_W000P6GXHK@ZPAPA_W@Z"
#define ZENTAVOBRIDGE_EXPORT_EXPORT_XML_TO_DESKTOP "?ExportXMLToDesktop@@YAHFFFPA_W000PAPA_W@Z"
#define ZENTAVOBRIDGE_EXPORT_GET_ERROR_INFO "?GetErrorInfo@@YAXHAAPA_W@Z"

typedef int(ZENTAVOBRIDGE_CDECL* CreateNewCompanyFileFunction)(void);
typedef int(ZENTAVOBRIDGE_CDECL* ExportFileToDesktopFunction)(short, short, short, wchar_t*,
                                                              wchar_t*, wchar_t*, wchar_t*,
                                                              ProgressCallback, wchar_t**);
typedef int(ZENTAVOBRIDGE_CDECL* ExportXMLToDesktopFunction)(short, short, short, wchar_t*,
                                                             wchar_t*, wchar_t*, wchar_t*,
                                                             wchar_t**);
/* The second parameter is a reference in C++; at the binary level a pointer. */
typedef void(ZENTAVOBRIDGE_CDECL* GetErrorInfoFunction)(int, wchar_t**);

#endif /* ZENTAVOBRIDGE_H */
