import type { ZipCentralDirEntry } from "./centralDirectory";

const LOCAL_HEADER_SIGNATURE = 0x04034b50;
const LOCAL_HEADER_SIZE = 30;
const NAME_LENGTH_OFFSET = 26;
const EXTRA_LENGTH_OFFSET = 28;

/** Where one entry lies in the archive: its local header, then its compressed bytes up to `end`. */
export interface EntryExtent {
  headerStart: number;
  dataStart: number;
  end: number;
}

function u16(bytes: Uint8Array, offset: number): number {
  return bytes[offset] | (bytes[offset + 1] << 8);
}

function u32(bytes: Uint8Array, offset: number): number {
  return (bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (bytes[offset + 3] << 24)) >>> 0;
}

/**
 * The extent of an entry, located through its local header and the compressed
 * size the central directory declares; undefined when the header or the data
 * is not inside the archive.
 */
export function entryExtent(archive: Uint8Array, entry: ZipCentralDirEntry): EntryExtent | undefined {
  const headerStart = entry.localHeaderOffset;
  if (headerStart + LOCAL_HEADER_SIZE > archive.length || u32(archive, headerStart) !== LOCAL_HEADER_SIGNATURE) return undefined;
  const dataStart = headerStart + LOCAL_HEADER_SIZE + u16(archive, headerStart + NAME_LENGTH_OFFSET) + u16(archive, headerStart + EXTRA_LENGTH_OFFSET);
  const end = dataStart + entry.compSize;
  if (end > archive.length) return undefined;
  return { headerStart, dataStart, end };
}
