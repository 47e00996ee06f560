import { Zip, deflateSync, type ZipInputFile } from "fflate";
import { VaultError, extName } from "@corvane/shared-types";
import { joinBytes } from "../joinBytes";
import { crc32 } from "./crc32";
import { isDosRepresentable } from "./dosDateTime";
import { ARCHIVE_READ_CONCURRENCY, archiveSlicer } from "./archiveWork";
import { exceedsRatio, resolveZipLimits, type ZipLimits } from "./zipLimits";

/** One file to put into an archive, at its vault path. */
export interface ZipSourceFile {
  path: string;
  data: Uint8Array;
  mtimeMs?: number;
}

/** One file to put into an archive, its content read only when the archive gets to it. */
export interface ZipSourceReader {
  path: string;
  read(): Promise<Uint8Array>;
  mtimeMs?: number;
}

/** Options of `buildZip`. */
export interface BuildZipOptions {
  /**
   * The limits the archive will be read back under. A large file that deflates
   * past their ratio is stored instead, so an archive made here is never refused
   * as a zip bomb when it comes back.
   */
  limits?: Partial<ZipLimits> | null;
}

/** Formats that are compressed already: deflating them again costs time and saves nothing. */
const STORED_EXTENSIONS: ReadonlySet<string> = new Set([
  "png", "jpg", "jpeg", "gif", "webp", "avif", "heic",
  "mp3", "m4a", "aac", "ogg", "flac",
  "mp4", "webm", "mov", "mkv",
  "zip", "gz", "7z", "pdf", "docx", "xlsx", "pptx", "woff2",
]);

const METHOD_STORED = 0;
const METHOD_DEFLATED = 8;
const DEFLATE_LEVEL = 6;
const DOS_DIRECTORY_ATTRIBUTE = 0x10;

/** Whether a file is stored rather than deflated, by its extension. */
export function isStoredExtension(path: string): boolean {
  return STORED_EXTENSIONS.has(extName(path));
}

/**
 * Builds a ZIP archive: one entry per file at its vault path (compressed formats
 * stored, the rest deflated at level 6, each with the file's time when a DOS
 * date can carry it) and one "folder/" entry per empty folder. Yields to the page
 * between files.
 */
export async function buildZip(
  files: readonly (ZipSourceFile | ZipSourceReader)[],
  emptyDirs: readonly string[] = [],
  options: BuildZipOptions = {},
): Promise<Uint8Array> {
  const limits = resolveZipLimits(options.limits);
  const chunks: Uint8Array[] = [];
  let failure: unknown = null;
  const zip = new Zip((error, chunk) => {
    if (error) failure ??= error;
    else chunks.push(chunk);
  });
  const add = (input: ZipInputFile, payload: Uint8Array) => {
    zip.add(input);
    // The handler's type asks for an ArrayBuffer-backed array; it only copies the bytes.
    input.ondata?.(null, payload as Uint8Array<ArrayBuffer>, true);
  };

  const slicer = archiveSlicer();
  const contents = readAhead(files);
  for (let index = 0; index < files.length; index++) {
    const file = files[index];
    const data = await contents.take(index);
    let compression = isStoredExtension(file.path) ? METHOD_STORED : METHOD_DEFLATED;
    let payload = data;
    if (compression === METHOD_DEFLATED) {
      const deflated = deflateSync(data, { level: DEFLATE_LEVEL });
      if (exceedsRatio(data.length, deflated.length, limits)) compression = METHOD_STORED;
      else payload = deflated;
    }
    const input: ZipInputFile = { filename: file.path, size: data.length, crc: crc32(data), compression };
    if (file.mtimeMs !== undefined && isDosRepresentable(file.mtimeMs)) input.mtime = file.mtimeMs;
    add(input, payload);
    if (failure) break;
    await slicer.maybeYield();
  }
  for (const folder of emptyDirs) {
    if (failure) break;
    add({ filename: folder + "/", size: 0, crc: 0, compression: METHOD_STORED, attrs: DOS_DIRECTORY_ATTRIBUTE }, new Uint8Array(0));
  }
  if (!failure) zip.end();
  if (failure) {
    const message = failure instanceof Error ? failure.message : String(failure);
    throw new VaultError("IO", "Could not build the archive: " + message);
  }
  return joinBytes(chunks);
}

/**
 * The files' contents in order, each read at most `ARCHIVE_READ_CONCURRENCY`
 * files before it is taken: reads overlap (each may wait on the disk or the
 * shell) while memory holds only that many files besides the archive. A read
 * that fails fails its own `take`, never an earlier one.
 */
function readAhead(files: readonly (ZipSourceFile | ZipSourceReader)[]): { take(index: number): Promise<Uint8Array> } {
  const pending = new Map<number, Promise<Uint8Array>>();
  let started = 0;
  const start = (): void => {
    while (started < files.length && pending.size < ARCHIVE_READ_CONCURRENCY) {
      const file = files[started];
      const content = "data" in file ? Promise.resolve(file.data) : file.read();
      // A failure is reported when its file is taken; until then it must not count as unhandled.
      content.catch(() => undefined);
      pending.set(started++, content);
    }
  };
  return {
    take(index) {
      start();
      const content = pending.get(index)!;
      pending.delete(index);
      start();
      return content;
    },
  };
}
