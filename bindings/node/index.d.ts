// Types of the ZentavoBridge.dll binding for Node.js and Electron (ia32).

/** The library's result codes; Bridge.message gives each one's text. */
export declare const ResultCode: Readonly<{
  Success: 1000;
  NotRunning: 1001;
  NoFileChosen: 1002;
  NotRegistered: 1003;
  NoConnection: 1004;
  FileNotCreated: 1005;
  SdkTooOld: 1006;
  StandardException: 1007;
  AtlException: 1008;
  UnknownException: 1009;
}>;

export type ResultCodeValue = (typeof ResultCode)[keyof typeof ResultCode];

/** The DLL's export names (Visual C++ decorations). */
export declare const Exports: Readonly<{
  createNewCompanyFile: string;
  exportFileToDesktop: string;
  exportXmlToDesktop: string;
  getErrorInfo: string;
}>;

/** [major, minor, patch], each a signed 16-bit number. */
export type SdkVersion = [number, number, number];

export interface ImportOptions {
  /** The lowest SDK version accepted; default [13, 0, 0]. */
  required?: SdkVersion;
  connectText1?: string | null;
  connectText2?: string | null;
  /** Progress is reported only with a non-empty label. */
  progressLabel?: string | null;
}

export interface FileImportOptions extends ImportOptions {
  /** The request document's file. */
  path: string;
  /** After each chunk, on the calling thread, while the import waits. */
  onProgress?: ((percent: number, count: number) => void) | null;
}

export interface TextImportOptions extends ImportOptions {
  /** The request document itself; null counts as empty. */
  text: string | null;
}

export interface ImportResult {
  code: number;
  /** The library's response text on 1000 (empty today); null otherwise. */
  responses: string | null;
}

/**
 * Initialises COM apartment-threaded on the calling thread; returns the
 * HRESULT (0 or 1 when it is ready).
 */
export declare function initializeCom(): number;

export declare class Bridge {
  /** dllPath: the full path of ZentavoBridge.dll. */
  constructor(dllPath: string);
  /** The text of a result code; '' for a code without one. */
  message(code: number): string;
  exportFile(options: FileImportOptions): ImportResult;
  exportXml(options: TextImportOptions): ImportResult;
  /** Shows a modal save dialog; returns 1000 to 1005. */
  createNewCompanyFile(): number;
  /** Unloads the DLL. */
  close(): void;
}
