// Compresses the index cache of a large vault before it is written, in a
// worker started for the one cache and ended after it: compressing a cache of
// a couple of hundred megabytes takes seconds, which the page cannot spare.
// The cache's pieces are handed over all together, or one by one as they are made.
import type { CacheCompression, CacheCompressor } from "@corvane/vault-engine";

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

/**
 * A gzip stream in a worker fed piece by piece: each piece is copied over as
 * the cache is made, and let go once compressed, so that only the compressed
 * bytes of a large cache are held meanwhile.
 */
function streamToWorker(): CacheCompression | null {
  let worker: Worker;
  try {
    worker = new Worker(new URL("./cacheCompressor.worker.ts", import.meta.url), { type: "module", name: "cache compressor" });
  } catch {
    return null;
  }
  let failed = false;
  let settle: ((answer: Uint8Array | null) => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const finish = (answer: Uint8Array | null) => {
    clearTimeout(timer);
    worker.terminate();
    failed ||= answer === null;
    settle?.(answer);
    settle = null;
  };
  worker.addEventListener("message", (event: MessageEvent) => finish(event.data instanceof Uint8Array ? event.data : null));
  worker.addEventListener("error", (event) => {
    event.preventDefault();
    finish(null);
  });
  worker.addEventListener("messageerror", () => finish(null));
  return {
    // Copied rather than transferred: the page writes the next piece into the
    // same buffer, and allocates no new one for its collector to reckon with.
    copies: true,
    push(piece) {
      if (!failed) worker.postMessage({ piece });
    },
    end() {
      if (failed) return Promise.resolve(null);
      return new Promise((resolve) => {
        settle = resolve;
        timer = setTimeout(() => finish(null), COMPRESS_TIMEOUT_MS);
        worker.postMessage({ end: true });
      });
    },
    cancel() {
      finish(null);
    },
  };
}

/** The page's cache compressor; null where the page cannot run workers or compress (the cache is then written as it is). */
export function appCacheCompressor(): CacheCompressor | null {
  if (typeof Worker !== "function" || typeof CompressionStream !== "function") return null;
  return { gzip: gzipInWorker, begin: streamToWorker };
}
