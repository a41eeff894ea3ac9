{ ZentavoBridge.dll for Delphi and Free Pascal hosts: the four exports by
  their decorated names, CancelImport by its plain name, the result codes and the progress callback. The DLL
  is 32-bit: build the host for Win32. Initialise COM on the calling thread
  (CoInitializeEx) before any call but GetErrorInfo and CancelImport.

  Every string the library hands out is a BSTR, which is what WideString is
  on Windows: an out WideString parameter frees what the variable held
  before the call, and the variable owns the new string after it, so nothing
  is freed twice or lost. On every result but 1000 the library leaves the
  responses slot as it was, which is then empty. }

unit ZentavoBridge;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

const
  ZentavoBridgeDll = 'ZentavoBridge.dll';

  ZENTAVO_RESULT_SUCCESS = 1000;
  ZENTAVO_RESULT_NOT_RUNNING = 1001;
  ZENTAVO_RESULT_NO_FILE_CHOSEN = 1002;
  ZENTAVO_RESULT_NOT_REGISTERED = 1003;
  ZENTAVO_RESULT_NO_CONNECTION = 1004;
  ZENTAVO_RESULT_FILE_NOT_CREATED = 1005;
  ZENTAVO_RESULT_SDK_TOO_OLD = 1006;
  ZENTAVO_RESULT_STANDARD_EXCEPTION = 1007;
  ZENTAVO_RESULT_ATL_EXCEPTION = 1008;
  ZENTAVO_RESULT_UNKNOWN_EXCEPTION = 1009;

type
  { Percent of the file read and the chunker's attempt count, on the
    importing thread, which waits for it. It must return normally: no
    exception may leave it. }
  TZentavoProgressCallback = procedure(Percent: Integer; Count: LongWord); stdcall;

function CreateNewCompanyFile: Integer; cdecl;

function ExportFileToDesktop(RequiredFirst, RequiredSecond, RequiredThird: SmallInt;
  ConnectText1, ConnectText2, RequestPath, ProgressLabel: PWideChar;
  Progress: TZentavoProgressCallback; out Responses: WideString): Integer; cdecl;

function ExportXMLToDesktop(RequiredFirst, RequiredSecond, RequiredThird: SmallInt;
  ConnectText1, ConnectText2, RequestText, ProgressLabel: PWideChar;
  out Responses: WideString): Integer; cdecl;

{ Not the system function of the same name, which takes other parameters. }
procedure GetErrorInfo(Code: Integer; out Message: WideString); cdecl;

{ Asks every import that runs now to stop before its next chunk; call it from
  another thread than the import's. The import then returns 1009 with its
  session closed. Returns how many imports it asked. A plain C name. }
function CancelImport: Integer; cdecl;

{ The text of a result code; empty for a code without one. }
function ZentavoResultMessage(Code: Integer): WideString;

implementation

function CreateNewCompanyFile; external ZentavoBridgeDll
  name '?CreateNewCompanyFile@@YAHXZ';
function ExportFileToDesktop; external ZentavoBridgeDll
  name '?ExportFileToDesktop@@YAHFFFPA_W000P6GXHK@ZPAPA_W@Z';
function ExportXMLToDesktop; external ZentavoBridgeDll
  name '?ExportXMLToDesktop@@YAHFFFPA_W000PAPA_W@Z';
procedure GetErrorInfo; external ZentavoBridgeDll
  name '?GetErrorInfo@@YAXHAAPA_W@Z';
function CancelImport; external ZentavoBridgeDll
  name 'CancelImport';

function ZentavoResultMessage(Code: Integer): WideString;
begin
  GetErrorInfo(Code, Result);
end;

end.
