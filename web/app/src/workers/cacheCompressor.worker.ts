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

/** The stream fed piece by piece (`{ piece }` messages, then `{ end: true }`), once the first piece came. */
let fed: { writer: WritableStreamDefaultWriter<Uint8Array<ArrayBuffer>>; made: Promise<ArrayBuffer> } | null = null;

function feed(message: { piece?: unknown; end?: unknown }): void {
  if (fed === null) {
    const stream = new CompressionStream("gzip");
    // Read while it is fed: each piece is let go once compressed.
    fed = { writer: stream.writable.getWriter(), made: new Response(stream.readable).arrayBuffer() };
    fed.made.catch(() => undefined);
  }
  const { writer, made } = fed;
  if (message.piece instanceof Uint8Array) {
    // A failure shows where the compressed bytes are read.
    writer.write(message.piece as Uint8Array<ArrayBuffer>).catch(() => undefined);
    return;
  }
  writer.close().catch(() => undefined);
  void made.then(
    (compressed) => scope.postMessage(new Uint8Array(compressed), [compressed]),
    () => scope.postMessage(null, []),
  );
}

const scope = self as unknown as WorkerScope;
scope.addEventListener("message", (event) => {
  const data: unknown = event.data;
  if (typeof data === "object" && data !== null && !Array.isArray(data) && ("piece" in data || "end" in data)) {
    feed(data as { piece?: unknown; end?: unknown });
    return;
  }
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
