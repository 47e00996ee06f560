// The port a worker pool talks to a Web Worker through: the pools of note
// parsers and of piece decompressors alike.

/** What a pool needs of a Web Worker. */
export interface WorkerLike {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  addEventListener(type: "message" | "error" | "messageerror", listener: (event: Event) => void): void;
  terminate(): void;
}

/** A pool's port to one worker. */
export interface WorkerPort {
  /** Posts a request, handing over the buffers in `transfer`. */
  postMessage(message: unknown, transfer?: Transferable[]): void;
  /** Registers the listeners for the worker's answers and for its failures (errors, unreadable messages, exit). */
  listen(onMessage: (data: unknown) => void, onFailure: (error: unknown) => void): void;
  terminate(): void;
}

/** A pool port over a Web Worker; a worker's failure is handled here, and the page does its work instead. */
export function portOfWorker(worker: WorkerLike): WorkerPort {
  return {
    postMessage: (message, transfer) => (transfer === undefined ? worker.postMessage(message) : worker.postMessage(message, transfer)),
    listen(onMessage, onFailure) {
      worker.addEventListener("message", (event) => onMessage((event as MessageEvent).data));
      worker.addEventListener("error", (event) => {
        event.preventDefault();
        onFailure(event);
      });
      worker.addEventListener("messageerror", onFailure);
    },
    terminate: () => worker.terminate(),
  };
}
