'use strict';
// ZentavoBridge.dll for Node.js and Electron hosts, through koffi. The DLL is
// 32-bit: the host must be a 32-bit (ia32) node.exe or Electron. Every call
// is synchronous and runs on the calling thread, which must have COM
// initialised apartment-threaded (initializeCom below, once per thread)
// before any call but message(). Every string the library hands out is a
// BSTR that the wrapper copies into a JS string and frees at once.

const path = require('path');
const koffi = require('koffi');

/** The library's result codes; message() gives each one's text. */
const ResultCode = Object.freeze({
  Success: 1000,
  NotRunning: 1001,
  NoFileChosen: 1002,
  NotRegistered: 1003,
  NoConnection: 1004,
  FileNotCreated: 1005,
  SdkTooOld: 1006,
  StandardException: 1007,
  AtlException: 1008,
  UnknownException: 1009,
});

// The exports exactly as the DLL has them: C++ functions (__cdecl) under
// their Visual C++ decorated names.
const Exports = Object.freeze({
  createNewCompanyFile: '?CreateNewCompanyFile@@YAHXZ',
  exportFileToDesktop: '?ExportFileToDesktop@@YAHFFFPA_W000P6GXHK@ZPAPA_W@Z',
  exportXmlToDesktop: '?ExportXMLToDesktop@@YAHFFFPA_W000PAPA_W@Z',
  getErrorInfo: '?GetErrorInfo@@YAXHAAPA_W@Z',
});

const Bstr = koffi.pointer('ZentavoBridgeBstr', koffi.opaque());
// A slot the library may fill with a new BSTR: copied in (it must hold null
// before the call, as the library leaves it alone on failure) and back out.
const BstrSlot = koffi.inout(koffi.pointer(Bstr));
const ProgressCallback = koffi.proto(
  'void __stdcall ZentavoBridgeProgress(int percent, unsigned long count)');

const oleaut32 = koffi.load('oleaut32.dll');
const SysStringLen = oleaut32.func('__stdcall', 'SysStringLen', 'uint32', [Bstr]);
const SysFreeString = oleaut32.func('__stdcall', 'SysFreeString', 'void', [Bstr]);

const ole32 = koffi.load('ole32.dll');
const CoInitializeEx = ole32.func('__stdcall', 'CoInitializeEx', 'int32', ['void *', 'uint32']);
const COINIT_APARTMENTTHREADED = 0x2;

/**
 * Initialises COM apartment-threaded on the calling thread, as the library
 * needs it; harmless when it is already (S_FALSE, 1). Returns the HRESULT:
 * RPC_E_CHANGED_MODE (0x80010106 as a signed number) on a thread whose COM
 * is multithreaded, where the imports cannot run.
 */
function initializeCom() {
  return CoInitializeEx(null, COINIT_APARTMENTTHREADED);
}

function checkVersion(required) {
  if (!Array.isArray(required) || required.length !== 3 ||
      !required.every((part) => Number.isInteger(part) && part >= -32768 && part <= 32767)) {
    throw new RangeError('required must be three whole numbers from -32768 to 32767');
  }
}

function checkText(name, value) {
  if (value !== null && value !== undefined && typeof value !== 'string') {
    throw new TypeError(`${name} must be a string, or null`);
  }
  return value === undefined ? null : value;
}

class Bridge {
  /**
   * Loads the DLL from dllPath, which must be a full path: a bare name lets
   * Windows search folders that someone else may control (the current one
   * among them) for a DLL of that name.
   */
  constructor(dllPath) {
    if (typeof dllPath !== 'string' || !path.win32.isAbsolute(dllPath)) {
      throw new TypeError('dllPath must be the full path of ZentavoBridge.dll');
    }
    this._library = koffi.load(dllPath);
    const library = this._library;
    this._createNewCompanyFile = library.func(Exports.createNewCompanyFile, 'int', []);
    this._exportFileToDesktop = library.func(Exports.exportFileToDesktop, 'int', [
      'short', 'short', 'short', 'str16', 'str16', 'str16', 'str16',
      koffi.pointer(ProgressCallback), BstrSlot,
    ]);
    this._exportXmlToDesktop = library.func(Exports.exportXmlToDesktop, 'int', [
      'short', 'short', 'short', 'str16', 'str16', 'str16', 'str16', BstrSlot,
    ]);
    // A reference parameter in C++, a pointer at the binary level.
    this._getErrorInfo = library.func(Exports.getErrorInfo, 'void', ['int', BstrSlot]);
    // Where every BSTR goes once read; a test may look on.
    this._freeBstr = SysFreeString;
    // New exports of the DLL get their bindings here, beside the four above.
  }

  /** The text of a result code; '' for a code without one. */
  message(code) {
    if (!Number.isInteger(code)) throw new TypeError('code must be a whole number');
    const slot = [null];
    this._getErrorInfo(code, slot);
    return this._takeBstr(slot[0]);
  }

  /**
   * Imports the ZVXML request document in the file at options.path into the
   * company open in Zentavo. options.required: the lowest SDK version
   * accepted, [major, minor, patch]; options.connectText1/2: passed to the
   * SDK's Connect; options.progressLabel and options.onProgress(percent,
   * count): progress after each chunk, on this thread, while the import
   * waits. An exception thrown by onProgress cannot cross the DLL: the
   * import runs on without further reports, and the first exception is
   * thrown once it has returned.
   * Returns { code, responses }: responses is the library's response text on
   * 1000 (empty today), null otherwise.
   */
  exportFile(options) {
    const {required = [13, 0, 0], connectText1 = null, connectText2 = null,
      path: requestPath, progressLabel = null, onProgress = null} = options || {};
    checkVersion(required);
    if (typeof requestPath !== 'string') throw new TypeError('path must be a string');
    if (onProgress !== null && typeof onProgress !== 'function') {
      throw new TypeError('onProgress must be a function, or null');
    }
    let thrown = null;
    const progress = onProgress === null ? null : (percent, count) => {
      if (thrown !== null) return;
      try {
        onProgress(percent, count);
      } catch (error) {
        thrown = error;
      }
    };
    const slot = [null];
    const code = this._exportFileToDesktop(required[0], required[1], required[2],
        checkText('connectText1', connectText1), checkText('connectText2', connectText2),
        requestPath, checkText('progressLabel', progressLabel), progress, slot);
    const responses = this._takeBstr(slot[0], null);
    if (thrown !== null) throw thrown;
    return {code, responses};
  }

  /**
   * As exportFile, with the request document itself as options.text and no
   * progress reports.
   */
  exportXml(options) {
    const {required = [13, 0, 0], connectText1 = null, connectText2 = null, text,
      progressLabel = null} = options || {};
    checkVersion(required);
    const slot = [null];
    const code = this._exportXmlToDesktop(required[0], required[1], required[2],
        checkText('connectText1', connectText1), checkText('connectText2', connectText2),
        checkText('text', text), checkText('progressLabel', progressLabel), slot);
    return {code, responses: this._takeBstr(slot[0], null)};
  }

  /**
   * Lets the user choose a new company file in a modal save dialog, owned by
   * this thread, and has Zentavo create it. Returns 1000 to 1005.
   */
  createNewCompanyFile() {
    return this._createNewCompanyFile();
  }

  /** Unloads the DLL; the object cannot be used after. */
  close() {
    if (this._library) this._library.unload();
    this._library = null;
  }

  // The text of a BSTR the library handed out, which is freed here; |none|
  // for a null one.
  _takeBstr(bstr, none = '') {
    if (bstr === null || bstr === undefined) return none;
    try {
      const length = SysStringLen(bstr);
      return length === 0 ? '' : koffi.decode(bstr, 'char16_t', length);
    } finally {
      this._freeBstr(bstr);
    }
  }
}

module.exports = {Bridge, ResultCode, Exports, initializeCom};
