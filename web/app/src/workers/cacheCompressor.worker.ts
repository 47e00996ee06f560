// The page's worker that gzip-compresses an index cache's bytes (handed over)
// and hands the compressed bytes back, or null when it cannot.

/** What this file needs of the worker's global scope. */
interface WorkerScope {
  postMessage(message: unknown, transfer: Transferable[]): void;
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
}

/** Bytes fed to the compressor at a time: views of the one buffer, not copies. */
const FEED_BYTES = 1 << 20;

async function gzip(bytes: Uint8Array<ArrayBuffer>): Promise<Uint8Array<ArrayBuffer>> {
  let at = 0;
  const source = new ReadableStream<Uint8Array<ArrayBuffer>>({
    pull(controller) {
      if (at >= bytes.length) {
        controller.close();
        return;
      }
      controller.enqueue(bytes.subarray(at, at + FEED_BYTES));
      at += FEED_BYTES;
    },
  });
  return new Uint8Array(await new Response(source.pipeThrough(new CompressionStream("gzip"))).arrayBuffer());
}

const scope = self as unknown as WorkerScope;
scope.addEventListener("message", (event) => {
  const bytes: unknown = event.data;
  const made = bytes instanceof Uint8Array ? gzip(bytes as Uint8Array<ArrayBuffer>) : Promise.reject(new TypeError("bytes expected"));
  void made.then(
    (compressed) => scope.postMessage(compressed, [compressed.buffer]),
    () => scope.postMessage(null, []),
  );
});
