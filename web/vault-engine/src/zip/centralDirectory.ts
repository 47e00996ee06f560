import { archiveRejected } from "./archiveRejected";

/** One entry of an archive's central directory, as read. */
export interface ZipCentralDirEntry {
  /** The name as stored: UTF-8 when flag bit 11 is set, else one character per byte. */
  name: string;
  flags: number;
  method: number;
  crc: number;
  compSize: number;
  uncompSize: number;
  /** The high byte of the version-made-by field (3 for Unix). */
  madeByOs: number;
  externalAttrs: number;
  dosTime: number;
  dosDate: number;
  /** Where the entry's local header starts. */
  localHeaderOffset: number;
}

/** Where the central directory lies and how many entries it declares. */
export interface ZipDirectoryEnd {
  entryCount: number;
  directorySize: number;
  directoryOffset: number;
}

const END_RECORD_SIGNATURE = 0x06054b50;
const END_RECORD_SIZE = 22;
const MAX_COMMENT_LENGTH = 65_535;
const ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const ZIP64_LOCATOR_SIZE = 20;
const ZIP64_RECORD_SIGNATURE = 0x06064b50;
const ZIP64_RECORD_SIZE = 56;
const CENTRAL_ENTRY_SIGNATURE = 0x02014b50;
const CENTRAL_ENTRY_SIZE = 46;
const ZIP64_EXTRA_ID = 1;
const ALL_ONES_16 = 0xffff;
const ALL_ONES_32 = 0xffffffff;
const UTF8_NAME_FLAG = 0x800;
const TWO_TO_32 = 0x1_0000_0000;
/** The high half of the largest 64-bit value that is still a safe integer. */
const MAX_SAFE_HIGH_WORD = 0x1f_ffff;

const utf8Decoder = new TextDecoder("utf-8");

function u16(bytes: Uint8Array, offset: number): number {
  return bytes[offset] | (bytes[offset + 1] << 8);
}

function u32(bytes: Uint8Array, offset: number): number {
  return (bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (bytes[offset + 3] << 24)) >>> 0;
}

/** A 64-bit value; refuses values past 2^53 - 1, which numbers cannot hold exactly. */
function u64(bytes: Uint8Array, offset: number): number {
  const high = u32(bytes, offset + 4);
  if (high > MAX_SAFE_HIGH_WORD) throw archiveRejected("archive uses sizes beyond what can be handled");
  return high * TWO_TO_32 + u32(bytes, offset);
}

function findEndRecord(bytes: Uint8Array): number {
  const start = bytes.length - END_RECORD_SIZE;
  const stop = Math.max(0, start - MAX_COMMENT_LENGTH);
  for (let offset = start; offset >= stop; offset--) {
    if (bytes[offset] === 0x50 && u32(bytes, offset) === END_RECORD_SIGNATURE) return offset;
  }
  throw archiveRejected("not a ZIP file (no end-of-central-directory record)");
}

function readZip64End(bytes: Uint8Array, endRecord: number): ZipDirectoryEnd {
  const corrupt = () => archiveRejected("corrupt ZIP64 record");
  const locator = endRecord - ZIP64_LOCATOR_SIZE;
  if (locator < 0 || u32(bytes, locator) !== ZIP64_LOCATOR_SIGNATURE) throw corrupt();
  const record = u64(bytes, locator + 8);
  if (record + ZIP64_RECORD_SIZE > bytes.length || u32(bytes, record) !== ZIP64_RECORD_SIGNATURE) throw corrupt();
  return {
    entryCount: u64(bytes, record + 32),
    directorySize: u64(bytes, record + 40),
    directoryOffset: u64(bytes, record + 48),
  };
}

/**
 * Finds the end-of-central-directory record (and the ZIP64 one where it is used)
 * and answers the directory's place and declared entry count, checked to lie
 * inside the archive.
 */
export function readZipDirectoryEnd(bytes: Uint8Array): ZipDirectoryEnd {
  if (bytes.length < END_RECORD_SIZE) throw archiveRejected("not a ZIP file (too small)");
  const endRecord = findEndRecord(bytes);
  let end: ZipDirectoryEnd = {
    entryCount: u16(bytes, endRecord + 10),
    directorySize: u32(bytes, endRecord + 12),
    directoryOffset: u32(bytes, endRecord + 16),
  };
  if (end.entryCount === ALL_ONES_16 || end.directorySize === ALL_ONES_32 || end.directoryOffset === ALL_ONES_32) {
    end = readZip64End(bytes, endRecord);
  }
  if (end.directoryOffset + end.directorySize > bytes.length) throw archiveRejected("corrupt central directory");
  return end;
}

/** The values that the ZIP64 extra field stands in for, in the order it stores them. */
function applyZip64Extra(bytes: Uint8Array, start: number, end: number, entry: ZipCentralDirEntry): boolean {
  const needsUncompressed = entry.uncompSize === ALL_ONES_32;
  const needsCompressed = entry.compSize === ALL_ONES_32;
  const needsOffset = entry.localHeaderOffset === ALL_ONES_32;
  if (!needsUncompressed && !needsCompressed && !needsOffset) return true;
  for (let field = start; field + 4 <= end; ) {
    const id = u16(bytes, field);
    const size = u16(bytes, field + 2);
    const dataEnd = field + 4 + size;
    if (dataEnd > end) break;
    if (id === ZIP64_EXTRA_ID) {
      let cursor = field + 4;
      const take = (): number | undefined => {
        if (cursor + 8 > dataEnd) return undefined;
        const value = u64(bytes, cursor);
        cursor += 8;
        return value;
      };
      if (needsUncompressed) {
        const value = take();
        if (value === undefined) return false;
        entry.uncompSize = value;
      }
      if (needsCompressed) {
        const value = take();
        if (value === undefined) return false;
        entry.compSize = value;
      }
      if (needsOffset) {
        const value = take();
        if (value === undefined) return false;
        entry.localHeaderOffset = value;
      }
      return true;
    }
    field = dataEnd;
  }
  return false;
}

function decodeName(raw: Uint8Array, utf8: boolean): string {
  if (utf8) return utf8Decoder.decode(raw);
  let name = "";
  for (let index = 0; index < raw.length; index++) name += String.fromCharCode(raw[index]);
  return name;
}

/** Reads the entries of a directory already located by `readZipDirectoryEnd`. */
export function readZipEntries(bytes: Uint8Array, end: ZipDirectoryEnd): ZipCentralDirEntry[] {
  const corrupt = () => archiveRejected("corrupt central directory");
  const entries: ZipCentralDirEntry[] = [];
  let offset = end.directoryOffset;
  for (let index = 0; index < end.entryCount; index++) {
    if (offset + CENTRAL_ENTRY_SIZE > bytes.length || u32(bytes, offset) !== CENTRAL_ENTRY_SIGNATURE) throw corrupt();
    const nameLength = u16(bytes, offset + 28);
    const extraLength = u16(bytes, offset + 30);
    const commentLength = u16(bytes, offset + 32);
    const nameStart = offset + CENTRAL_ENTRY_SIZE;
    const extraStart = nameStart + nameLength;
    const next = extraStart + extraLength + commentLength;
    if (next > bytes.length) throw corrupt();
    const flags = u16(bytes, offset + 8);
    const entry: ZipCentralDirEntry = {
      name: decodeName(bytes.subarray(nameStart, extraStart), (flags & UTF8_NAME_FLAG) !== 0),
      flags,
      method: u16(bytes, offset + 10),
      crc: u32(bytes, offset + 16),
      compSize: u32(bytes, offset + 20),
      uncompSize: u32(bytes, offset + 24),
      madeByOs: bytes[offset + 5],
      externalAttrs: u32(bytes, offset + 38),
      dosTime: u16(bytes, offset + 12),
      dosDate: u16(bytes, offset + 14),
      localHeaderOffset: u32(bytes, offset + 42),
    };
    // A 32-bit field of all ones with no ZIP64 value behind it would be read as
    // a 4 GiB size; such a directory is damaged, not merely large.
    if (!applyZip64Extra(bytes, extraStart, extraStart + extraLength, entry)) throw corrupt();
    entries.push(entry);
    offset = next;
  }
  return entries;
}

/** The list of central-directory entries of a ZIP archive; refuses what cannot be read. */
export function readZipCentralDir(bytes: Uint8Array): ZipCentralDirEntry[] {
  return readZipEntries(bytes, readZipDirectoryEnd(bytes));
}
