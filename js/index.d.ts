// Types of the velunor package: identity numbers in the 18-character layout of GB 11643-1999.

/** The date taken as today: 'YYYY-MM-DD', or a Date (its date in China Standard Time, UTC+8). Default: today there. */
export type AsOf = string | Date;

/** Which codes the region check accepts: in use at some time from the birth year to the as-of date (strict), any of the history or the 2009 list (known), or any (off). */
export type RegionRule = 'strict' | 'known' | 'off';

export type ReasonCode = 'length' | 'character' | 'date' | 'future' | 'region' | 'check_character' | 'early' |
  'unissued_region' | 'nationality' | 'china_nationality' | 'unverifiable';
/** The kinds of number check tells apart. */
export type KindCode = 'resident' | 'resident-15' | 'permit-hk' | 'permit-mo' | 'permit-tw' | 'foreign-2023' |
  'foreign-2017';
/** The kinds make composes: those of 18 characters. */
export type MakeKind = 'resident' | 'permit-hk' | 'permit-mo' | 'permit-tw' | 'foreign-2023';
/** The one fault a near miss carries (check reports `check` as check_character, `period` as region and `china` as china_nationality). */
export type FaultCode = 'check' | 'date' | 'future' | 'early' | 'region' | 'period' | 'length' | 'character' |
  'nationality' | 'china';
export type NoteCode = 'lowercase_x' | 'fifteen_digit';
export type Sex = 'male' | 'female';
/** The language of the library's messages (rows' messages, InvalidNumberError's, a failure's): 'en' (the default) or 'zh-CN' (Simplified Chinese; 'zh_CN' and 'zh' too). Codes, field names and fields' values stay English. */
export type Lang = 'en' | 'zh-CN' | 'zh_CN' | 'zh';

export interface CheckOptions {
  asOf?: AsOf;
  regions?: RegionRule;
  /** Check the number as compact() makes it (as typed or pasted: '110105 1949-1231 002X'); the row's input stays as given. */
  compact?: boolean;
  lang?: Lang;
}

/** One number checked: the fields of velunor-cli's JSON row, and the messages of its reasons. */
export interface CheckRow {
  input: string;
  /** The 18-character form (a valid 15-character number's too), or null. */
  number: string | null;
  valid: boolean;
  /** The kind the number's layout reads as, a near miss's of the wrong length too (a character short or long of a layout, its first six characters the layout's); null when it fits none. */
  kind: KindCode | null;
  reasons: ReasonCode[];
  notes: NoteCode[];
  /** The division code; a foreigner's number (2023 edition) its accepting office's province code. */
  code: string | null;
  province: string | null;
  prefecture: string | null;
  county: string | null;
  /** The first year the code was out of use, or null while in use. */
  abolished: number | null;
  successors: string[];
  birth_date: string | null;
  age: number | null;
  sex: Sex | null;
  sequence: string | null;
  check_character: string | null;
  /** A foreigner's nationality: ISO 3166-1 numeric and alpha-3 codes, names in Chinese and English. */
  nationality: string | null;
  nationality_alpha_3: string | null;
  nationality_zh: string | null;
  nationality_en: string | null;
  /** The place's names joined: province, prefecture, county ('北京市朝阳区'); a permit's region alone. */
  address: string | null;
  /** The kind's Chinese name ('居民身份证'). */
  kind_zh: string | null;
  /** velunor-cli's message for each reason, in the order of `reasons`, in the call's `lang`. */
  messages: string[];
}

export interface MakeOptions {
  /** How many distinct numbers (default 1); excludes `all`. make returns at most 2^24 (16,777,216) numbers or 2^20 (1,048,576) rows, and throws a RangeError for more; makeIter makes any count. */
  count?: number;
  /** Every number that fits, in index order unless a seed is given. */
  all?: boolean;
  /** The kind of number (default resident). */
  kind?: MakeKind;
  /** A code, a code prefix or a name or path of names ('广东省/广州市/越秀区'); for foreign-2023 a province. Each word (kind, region, nationality, born, age, invalid) has at most 4096 characters; a longer one throws a RangeError. */
  region?: string | number;
  /** foreign-2023's nationality: an ISO 3166-1 numeric or alpha-3 code, or a name in Chinese or English. */
  nationality?: string | number;
  /** A date, a year, a month or a range ('1980-01-01..1999-12-31'). */
  born?: string | number;
  /** An age or a range of ages on the as-of date ('18..65'). */
  age?: string | number;
  sex?: Sex;
  /** Which division codes: in use now (current), the 2009 list, or in use in the birth year (period). */
  codes?: 'current' | '2009' | 'period';
  /** The same seed and options give the same numbers, as velunor-cli's --seed. */
  seed?: number | bigint | string;
  asOf?: AsOf;
  /** Rows (velunor-cli's make rows) instead of the numbers alone. */
  rows?: boolean;
  /** Near misses: each number carries exactly one of the faults, drawn evenly; an array or 'check,date'. */
  invalid?: readonly FaultCode[] | FaultCode | string;
  lang?: Lang;
}

export interface MadeRow {
  number: string;
  code: string;
  province: string | null;
  prefecture: string | null;
  county: string | null;
  birth_date: string;
  sex: Sex;
  sequence: string;
  /** With `kind` or `invalid` given, as velunor-cli's columns: the kind, a foreigner's nationality, the fault. */
  kind?: MakeKind;
  nationality?: string | null;
  nationality_alpha_3?: string | null;
  nationality_zh?: string | null;
  nationality_en?: string | null;
  fault?: FaultCode | null;
}

export interface RegionsOptions {
  /** Only the divisions in use in the as-of date's year. */
  asOf?: AsOf;
  /** The 2009 list's table instead of the history. */
  codes?: '2009';
  lang?: Lang;
}

export interface Division {
  code: string;
  province: string;
  prefecture: string | null;
  name: string;
  level: 'province' | 'prefecture' | 'county';
  from: number | null;
  /** The first year out of use, or null while in use. */
  until: number | null;
  successors: string[];
}

/**
 * Loads the WebAssembly module. In a browser, await it once before any other function: the module comes
 * gzip-compressed, and a page unpacks it only through DecompressionStream, which is asynchronous. In Node it is
 * needed by none: Node's zlib unpacks the module at once, and the first call of any function starts it; there
 * init resolves at once.
 */
export function init(): Promise<void>;
/** One number's row; a number too large for the module's memory throws a RangeError, as in isValid and checkMany. */
export function check(number: string, options?: CheckOptions): CheckRow;
export function isValid(number: string, options?: CheckOptions): boolean;
/**
 * check's row of a valid number; for any other (one that isValid calls invalid) throws an InvalidNumberError.
 * @throws {InvalidNumberError} when check finds a reason.
 */
export function validate(number: string, options?: CheckOptions): CheckRow;
/** What validate throws: the first of the number's reasons, in the library's order, with its message. */
export class InvalidNumberError extends Error {
  /** From a check row that holds at least one reason. */
  constructor(row: CheckRow);
  readonly name: 'InvalidNumberError';
  /** The first reason's code, that of `message`. */
  readonly reason: ReasonCode;
  /** Every reason, as in the row. */
  readonly reasons: ReasonCode[];
  /** The number's check row. */
  readonly row: CheckRow;
}
/** Reason bits per number (0 when valid): an array of numbers (each as check reads it), or one string of them a line (LF or CR LF). A number too large for the module's memory throws a RangeError. */
export function checkMany(numbers: readonly string[] | string, options?: CheckOptions): Uint16Array;
/** The codes of the bits of one verdict of checkMany. */
export function reasonCodes(bits: number): ReasonCode[];
/** The text without spaces (U+0020, U+3000) and hyphens and dashes, full-width digits and X read as ASCII. */
export function compact(text: string): string;
/** An 18-character number in groups of 6, 8 and 4 ('110105 19491231 002X'), a 15-character one of 6, 6 and 3, anything else as it is. */
export function format(text: string): string;
/** Each reason's bit in a verdict of checkMany, in the library's order. */
export const reasons: Readonly<Record<ReasonCode, number>>;
/** Distinct numbers in an array: at most 2^24 numbers or 2^20 rows (a RangeError says so before any is made). */
export function make(options: MakeOptions & { rows: true }): MadeRow[];
export function make(options?: MakeOptions & { rows?: false }): string[];
export function make(options?: MakeOptions): string[] | MadeRow[];
/** make's numbers in make's order, one at a time: any count, in bounded memory. The options are read when it is called. */
export function makeIter(options: MakeOptions & { rows: true }): Generator<MadeRow, undefined, unknown>;
export function makeIter(options?: MakeOptions & { rows?: false }): Generator<string, undefined, unknown>;
export function makeIter(options?: MakeOptions): Generator<string | MadeRow, undefined, unknown>;
/** The divisions whose code starts with the query's digits or that the query names; all without one. */
export function regions(query?: string | number | null, options?: RegionsOptions): Division[];

/** What a pseudonym keeps beside the kind: at most one of region, prefecture, province; at most one of date, month, year, decade; and sex; or none. */
export type KeepWord = 'region' | 'prefecture' | 'province' | 'date' | 'month' | 'year' | 'decade' | 'sex' | 'none';

export interface MaskOptions {
  /** A context (a table's or a column's name): the same number gets another pseudonym under another tweak. Default: none, so that the same number masks the same way everywhere and joins survive. */
  tweak?: string;
  /** What is kept: 'province,year,sex' or ['province', 'year', 'sex']; default each kind's own (maskClasses() names it). */
  keep?: string | readonly KeepWord[];
  /** The edition of the division history the classes are built from ('2024'); default the newest this package knows. */
  edition?: string | number;
  /** Allow a keep whose classes hold fewer than 1,000,000 numbers, which protects little but the sequence code. */
  allowSmallDomain?: boolean;
  /** Decides only whether an input is a valid number or a near miss, never a pseudonym. */
  asOf?: AsOf;
}

/** The key: a key file's content (64 hexadecimal digits and a line break), as a string or as its bytes. */
export type MaskKey = string | Uint8Array;

/** One key and its options, made once: the classes planned and the key schedule made. */
export interface Masker {
  /** The pseudonym of a number: another valid number of its class; a near miss's digits masked, its fault kept; a text with no digit as it is. Always of the input's length. */
  mask(number: string): string;
  /** The original of a pseudonym: unmask(mask(x)) === x. */
  unmask(number: string): string;
  /** An array's pseudonyms in an array, or a string of lines (LF or CR LF, kept as they came) masked line by line. */
  maskMany(numbers: readonly string[]): string[];
  maskMany(numbers: string): string;
  unmaskMany(numbers: readonly string[]): string[];
  unmaskMany(numbers: string): string;
  /** Frees the masker's memory in the module at once, its key wiped (else that happens when it is collected); a call after it throws. */
  free(): void;
}

/** Each kind's classes under a keep: the sizes of the smallest and the largest, and what the smallest keeps. */
export interface MaskClass {
  kind: KindCode;
  keep: string;
  smallest: number;
  largest: number;
  smallest_class: string;
}

/** A masker of the key and options. A key that is no key throws an Error that never shows the key. */
export function masker(key: MaskKey, options?: MaskOptions): Masker;
/** One number's pseudonym; the masker of the key and options is kept for the next call with the same ones. */
export function mask(number: string, options: MaskOptions & { key: MaskKey }): string;
export function unmask(number: string, options: MaskOptions & { key: MaskKey }): string;
/** Each kind's classes and default keep (or those of `keep`); no key needed. */
export function maskClasses(options?: Omit<MaskOptions, 'tweak'>): MaskClass[];
/** A key file's content, in Node (at most 4097 bytes are read); in a page give masker the file's text. */
export function readKeyFile(path: string | URL): string;
export const version: string;

declare const velunor: {
  init: typeof init;
  check: typeof check;
  isValid: typeof isValid;
  validate: typeof validate;
  InvalidNumberError: typeof InvalidNumberError;
  checkMany: typeof checkMany;
  reasonCodes: typeof reasonCodes;
  compact: typeof compact;
  format: typeof format;
  reasons: typeof reasons;
  make: typeof make;
  makeIter: typeof makeIter;
  regions: typeof regions;
  masker: typeof masker;
  mask: typeof mask;
  unmask: typeof unmask;
  maskClasses: typeof maskClasses;
  readKeyFile: typeof readKeyFile;
  version: typeof version;
};
export default velunor;
