// Compresses the index cache of a large vault before it is written, in a
// worker started for the one cache and ended after it: compressing a cache of
// a couple of hundred megabytes takes seconds, which the page cannot spare.
import type { CacheCompressor } from "@corvane/vault-engine";

/** A worker that has not answered by then is ended, and the cache written uncompressed. */
const COMPRESS_TIMEOUT_MS = 120_000;

function gzipInWorker(pieces: Uint8Array<ArrayBuffer>[]): Promise<Uint8Array | null> {
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL("./cacheCompressor.worker.ts", import.meta.url), { type: "module", name: "cache compressor" });
    } catch {
      resolve(null);
      return;
    }
    const finish = (answer: Uint8Array | null) => {
      clearTimeout(timer);
      worker.terminate();
      resolve(answer);
    };
    const timer = setTimeout(() => finish(null), COMPRESS_TIMEOUT_MS);
    worker.addEventListener("message", (event: MessageEvent) => finish(event.data instanceof Uint8Array ? event.data : null));
    worker.addEventListener("error", (event) => {
      event.preventDefault();
      finish(null);
    });
    worker.addEventListener("messageerror", () => finish(null));
    worker.postMessage(pieces, pieces.map((piece) => piece.buffer));
  });
}

/** The page's cache compressor; null where the page cannot run workers or compress (the cache is then written as it is). */
export function appCacheCompressor(): CacheCompressor | null {
  if (typeof Worker !== "function" || typeof CompressionStream !== "function") return null;
  return { gzip: gzipInWorker };
}
