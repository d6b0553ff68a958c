// The ES module entry: index.js, which Node loads as CommonJS (its exports the default) and a browser as a
// module that sets globalThis.velunor.
import * as loaded from './index.js';

const api = loaded.default ?? globalThis.velunor;
export const {
  init, check, isValid, validate, InvalidNumberError, checkMany, reasonCodes, reasons, compact, format, make, makeIter,
  regions, masker, mask, unmask, maskClasses, readKeyFile, version,
} = api;
export default api;
