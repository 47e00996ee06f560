import { Inflate } from "fflate";
import { isVaultError } from "@corvane/shared-types";
import { archiveRejected, entryReason } from "./archiveRejected";
import type { ZipCentralDirEntry } from "./centralDirectory";
import { crc32 } from "./crc32";
import { entryExtent } from "./localHeader";

const METHOD_STORED = 0;
/**
 * Compressed bytes handed to the inflater at a time. Deflate expands at most
 * about 1,032 times, so one step overshoots the declared size by at most about
 * 4 MiB before inflation stops; smaller steps cost more than they save.
 */
const INFLATE_STEP_BYTES = 4 * 1024;

/** Receives the inflated bytes of an entry in order, each chunk only for the call. */
type ChunkSink = (chunk: Uint8Array, offset: number) => void;

/**
 * Inflates chunk by chunk and stops as soon as the stream produces more than
 * the declared size, so a lying size costs neither memory nor time; answers
 * the length and checksum of what was produced, or undefined when the stream
 * ran past the declared size.
 */
function inflateBounded(compressed: Uint8Array, declaredSize: number, sink: ChunkSink | null): { length: number; crc: number } | undefined {
  let length = 0;
  let crc = 0;
  let overflowed = false;
  const inflater = new Inflate((chunk) => {
    if (overflowed) return;
    if (length + chunk.length > declaredSize) {
      overflowed = true;
      return;
    }
    sink?.(chunk, length);
    crc = crc32(chunk, crc);
    length += chunk.length;
  });
  if (compressed.length === 0) inflater.push(compressed, true);
  for (let offset = 0; offset < compressed.length && !overflowed; offset += INFLATE_STEP_BYTES) {
    const end = offset + INFLATE_STEP_BYTES;
    inflater.push(compressed.subarray(offset, end), end >= compressed.length);
  }
  return overflowed ? undefined : { length, crc };
}

/** Streams one entry's content through `sink` and refuses it unless its length and checksum match the directory. */
function readChecked(archive: Uint8Array, entry: ZipCentralDirEntry, sink: ChunkSink | null): void {
  const extent = entryExtent(archive, entry);
  if (!extent) throw archiveRejected(entryReason(entry.name, "could not be read"));
  const compressed = archive.subarray(extent.dataStart, extent.end);
  let produced: { length: number; crc: number } | undefined;
  if (entry.method === METHOD_STORED) {
    if (compressed.length === entry.uncompSize) sink?.(compressed, 0);
    produced = { length: compressed.length, crc: crc32(compressed) };
  } else {
    try {
      produced = inflateBounded(compressed, entry.uncompSize, sink);
    } catch (error) {
      if (isVaultError(error)) throw error;
      const message = error instanceof Error ? error.message : String(error);
      throw archiveRejected(`it is corrupt (${message})`);
    }
  }
  if (!produced || produced.length !== entry.uncompSize) {
    throw archiveRejected(entryReason(entry.name, "does not match its declared size (corrupt or malicious)"));
  }
  if (produced.crc !== entry.crc) throw archiveRejected(entryReason(entry.name, "is corrupt (checksum mismatch)"));
}

/**
 * Checks one planned entry without keeping its content: inflated chunk by
 * chunk no further than its declared size, refused unless its length and
 * CRC-32 match the central directory.
 */
export function verifyEntry(archive: Uint8Array, entry: ZipCentralDirEntry): void {
  readChecked(archive, entry, null);
}

/**
 * The checked content of one planned entry: read through its local header,
 * inflated no further than its declared size, and refused unless its length and
 * CRC-32 match the central directory.
 */
export function inflateEntry(archive: Uint8Array, entry: ZipCentralDirEntry): Uint8Array {
  const output = new Uint8Array(entry.uncompSize);
  readChecked(archive, entry, (chunk, offset) => output.set(chunk, offset));
  return output;
}
