#pragma once

// The exports under the names the library's own code gives them; the module
// definition file exports each specified one under the decorated name of its
// signature, and the later additions under their plain C names.

#include "ZentavoBridge.h"

extern "C" {
int __cdecl ZbCreateNewCompanyFile();
int __cdecl ZbExportFileToDesktop(short requiredFirst, short requiredSecond, short requiredThird,
                                  wchar_t* connectText1, wchar_t* connectText2,
                                  wchar_t* requestPath, wchar_t* progressLabel,
                                  ProgressCallback progress, wchar_t** responses);
int __cdecl ZbExportXMLToDesktop(short requiredFirst, short requiredSecond, short requiredThird,
                                 wchar_t* connectText1, wchar_t* connectText2, wchar_t* requestText,
                                 wchar_t* progressLabel, wchar_t** responses);
void __cdecl ZbGetErrorInfo(int code, wchar_t** message);
// Exported under its own, plain name.
int __cdecl ZbGetImportReport(ZentavoImportReport* report);
int __cdecl ZbCancelImport(void);
}
