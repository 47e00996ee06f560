// The page's worker that gzip-compresses an index cache's bytes, handed over
// in pieces, and hands the compressed bytes back, or null when it cannot.

/** What this file needs of the worker's global scope. */
interface WorkerScope {
  postMessage(message: unknown, transfer: Transferable[]): void;
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
}

async function gzip(pieces: readonly Uint8Array<ArrayBuffer>[]): Promise<Uint8Array<ArrayBuffer>> {
  let next = 0;
  const source = new ReadableStream<Uint8Array<ArrayBuffer>>({
    pull(controller) {
      if (next < pieces.length) controller.enqueue(pieces[next++]!);
      else controller.close();
    },
  });
  return new Uint8Array(await new Response(source.pipeThrough(new CompressionStream("gzip"))).arrayBuffer());
}

const scope = self as unknown as WorkerScope;
scope.addEventListener("message", (event) => {
  const pieces: unknown = event.data;
  const made =
    Array.isArray(pieces) && pieces.every((piece) => piece instanceof Uint8Array)
      ? gzip(pieces as Uint8Array<ArrayBuffer>[])
      : Promise.reject(new TypeError("pieces of bytes expected"));
  void made.then(
    (compressed) => scope.postMessage(compressed, [compressed.buffer]),
    () => scope.postMessage(null, []),
  );
});
