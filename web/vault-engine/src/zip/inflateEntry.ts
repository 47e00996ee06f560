import { Inflate } from "fflate";
import { isVaultError } from "@corvane/shared-types";
import { archiveRejected, entryReason } from "./archiveRejected";
import type { ZipCentralDirEntry } from "./centralDirectory";
import { crc32 } from "./crc32";

const LOCAL_HEADER_SIGNATURE = 0x04034b50;
const LOCAL_HEADER_SIZE = 30;
const METHOD_STORED = 0;
/**
 * Compressed bytes handed to the inflater at a time. Deflate expands at most
 * about 1,032 times, so one step overshoots the declared size by at most about
 * 4 MiB before inflation stops; smaller steps cost more than they save.
 */
const INFLATE_STEP_BYTES = 4 * 1024;

function u16(bytes: Uint8Array, offset: number): number {
  return bytes[offset] | (bytes[offset + 1] << 8);
}

function u32(bytes: Uint8Array, offset: number): number {
  return (bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (bytes[offset + 3] << 24)) >>> 0;
}

/** The entry's compressed bytes, located through its local header; undefined when they are not there. */
function compressedData(archive: Uint8Array, entry: ZipCentralDirEntry): Uint8Array | undefined {
  const header = entry.localHeaderOffset;
  if (header + LOCAL_HEADER_SIZE > archive.length || u32(archive, header) !== LOCAL_HEADER_SIGNATURE) return undefined;
  const start = header + LOCAL_HEADER_SIZE + u16(archive, header + 26) + u16(archive, header + 28);
  const end = start + entry.compSize;
  if (end > archive.length) return undefined;
  return archive.subarray(start, end);
}

/**
 * Inflates into a buffer of the declared size and stops as soon as the stream
 * produces more, so a lying size costs neither memory nor time; answers the
 * bytes produced, or undefined when the stream ran past the declared size.
 */
function inflateBounded(compressed: Uint8Array, declaredSize: number): Uint8Array | undefined {
  const output = new Uint8Array(declaredSize);
  let length = 0;
  let overflowed = false;
  const inflater = new Inflate((chunk) => {
    if (overflowed) return;
    if (length + chunk.length > declaredSize) {
      overflowed = true;
      return;
    }
    output.set(chunk, length);
    length += chunk.length;
  });
  if (compressed.length === 0) inflater.push(compressed, true);
  for (let offset = 0; offset < compressed.length && !overflowed; offset += INFLATE_STEP_BYTES) {
    const end = offset + INFLATE_STEP_BYTES;
    inflater.push(compressed.subarray(offset, end), end >= compressed.length);
  }
  return overflowed ? undefined : output.subarray(0, length);
}

/**
 * The checked content of one planned entry: read through its local header,
 * inflated no further than its declared size, and refused unless its length and
 * CRC-32 match the central directory.
 */
export function inflateEntry(archive: Uint8Array, entry: ZipCentralDirEntry): Uint8Array {
  const compressed = compressedData(archive, entry);
  if (!compressed) throw archiveRejected(entryReason(entry.name, "could not be read"));
  let data: Uint8Array | undefined;
  if (entry.method === METHOD_STORED) {
    data = compressed.slice();
  } else {
    try {
      data = inflateBounded(compressed, entry.uncompSize);
    } catch (error) {
      if (isVaultError(error)) throw error;
      const message = error instanceof Error ? error.message : String(error);
      throw archiveRejected(`it is corrupt (${message})`);
    }
  }
  if (!data || data.length !== entry.uncompSize) {
    throw archiveRejected(entryReason(entry.name, "does not match its declared size (corrupt or malicious)"));
  }
  if (crc32(data) !== entry.crc) throw archiveRejected(entryReason(entry.name, "is corrupt (checksum mismatch)"));
  return data;
}
