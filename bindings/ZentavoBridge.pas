{ ZentavoBridge.dll for Delphi and Free Pascal hosts: the four exports by
  their decorated names, GetImportReport and CancelImport by their plain
  names, the result codes and the progress callback. The DLL
  is 32-bit: build the host for Win32. Initialise COM on the calling thread
  (CoInitializeEx) before any call but GetErrorInfo and CancelImport.

  Every string the library hands out is a BSTR, which is what WideString is
  on Windows: an out WideString parameter frees what the variable held
  before the call, and the variable owns the new string after it, so nothing
  is freed twice or lost. On every result but 1000 the library leaves the
  responses slot as it was, which is then empty.

  Ship ZentavoBridge.dll beside the host's .exe. These functions are the
  program's own imports, which Windows looks for in the program's folder
  first, so that the DLL of the kit is the one loaded and no file of the same
  name in the current folder or along PATH. A host that binds the DLL at run
  time instead loads it by its full path there, never by the bare name:
    LoadLibraryW(PWideChar(WideString(ExtractFilePath(ParamStr(0)) + ZentavoBridgeDll))) }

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

  { TZentavoImportReport.Cause }
  ZENTAVO_CAUSE_NONE = 0;
  ZENTAVO_CAUSE_REQUEST_FILE_UNREADABLE = 1;
  ZENTAVO_CAUSE_DOCUMENT_DAMAGED = 2;
  ZENTAVO_CAUSE_ENCODING = 3;
  ZENTAVO_CAUSE_COMPANY_NOT_NEW = 4;
  ZENTAVO_CAUSE_REQUEST_REFUSED = 5;
  ZENTAVO_CAUSE_PRODUCT_FAILED = 6;
  ZENTAVO_CAUSE_VERSION_OR_PRESENCE = 7;
  ZENTAVO_CAUSE_HOST_TEXT_INVALID = 8;
  ZENTAVO_CAUSE_OUT_OF_MEMORY = 9;
  ZENTAVO_CAUSE_CANCELLED = 10;
  ZENTAVO_CAUSE_OTHER = 11;

  ZENTAVO_IMPORT_REPORT_VERSION = 1;

type
  { Percent of the file read and the chunker's attempt count, on the
    importing thread, which waits for it. It must return normally: no
    exception may leave it. }
  TZentavoProgressCallback = procedure(Percent: Integer; Count: LongWord); stdcall;

  { The record GetImportReport fills, as the C header lays it out. Set Size
    to SizeOf(TZentavoImportReport) first. Each PWideChar is a BSTR that the
    host frees: ZentavoTakeString reads and frees one. }
  TZentavoImportReport = record
    Size: LongWord;
    Version: LongWord;
    Result: Integer;
    Cause: Integer;
    Message: PWideChar;
    DamageByte: Integer;
    DamageLine: Integer;
    DamageColumn: Integer;
    DamageElementIndex: Integer;
    DamageElementName: PWideChar;
    RefusedChunk: Integer;
    RefusedElementIndex: Integer;
    RefusedElementName: PWideChar;
    RefusedRequestId: PWideChar;
    RefusedStatusCode: Integer;
    RefusedStatusMessage: PWideChar;
    ChunksSubmitted: Integer;
    ElementsSubmitted: Integer;
    ElementsAccepted: Integer;
    RefusalCount: Integer;
    { Five NUL-ended fields a refused request: index, name, requestID,
      statusCode, statusMessage. }
    Refusals: PWideChar;
  end;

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

{ Fills Report with the report of the last import on the calling thread.
  1000 when filled; 1009, with nothing written, otherwise. }
function GetImportReport(var Report: TZentavoImportReport): Integer; cdecl;

{ The whole of a BSTR that the library handed over (NULs included), which is
  freed and set to nil. }
function ZentavoTakeString(var Text: PWideChar): WideString;

implementation

function CreateNewCompanyFile; external ZentavoBridgeDll
  name '?CreateNewCompanyFile@@YAHXZ';
function ExportFileToDesktop; external ZentavoBridgeDll
  name '?ExportFileToDesktop@@YAHFFFPA_W000P6GXHK@ZPAPA_W@Z';
function ExportXMLToDesktop; external ZentavoBridgeDll
  name '?ExportXMLToDesktop@@YAHFFFPA_W000PAPA_W@Z';
procedure GetErrorInfo; external ZentavoBridgeDll
  name '?GetErrorInfo@@YAXHAAPA_W@Z';
function GetImportReport; external ZentavoBridgeDll
  name 'GetImportReport';

function SysStringLen(Text: PWideChar): LongWord; stdcall; external 'oleaut32.dll';
procedure SysFreeString(Text: PWideChar); stdcall; external 'oleaut32.dll';

function ZentavoTakeString(var Text: PWideChar): WideString;
begin
  Result := '';
  if Text = nil then Exit;
  SetLength(Result, SysStringLen(Text));
  if Length(Result) > 0 then
    Move(Text^, Result[1], Length(Result) * SizeOf(WideChar));
  SysFreeString(Text);
  Text := nil;
end;
function CancelImport; external ZentavoBridgeDll
  name 'CancelImport';

function ZentavoResultMessage(Code: Integer): WideString;
begin
  GetErrorInfo(Code, Result);
end;

end.
