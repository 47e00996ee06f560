// A parse pool over `worker_threads`, sized as the app sizes its pool of Web Workers.
import { availableParallelism } from "node:os";
import { Worker } from "node:worker_threads";
import { createNoteParsePool, type NoteParsePool, type ParseWorkerPort } from "../../web/vault-engine/src/index";

/** The most workers the app starts: more gain little, since the page's own share of an opening does not shrink. */
const MAX_PARSE_WORKERS = 4;

function nodeWorkerPort(file: URL): ParseWorkerPort {
  const worker = new Worker(file);
  return {
    postMessage: (message) => worker.postMessage(message),
    listen(onMessage, onFailure) {
      worker.on("message", onMessage);
      worker.on("error", onFailure);
      worker.on("messageerror", onFailure);
      worker.on("exit", onFailure);
    },
    terminate: () => void worker.terminate(),
  };
}

/** A pool of workers running the bundled parse worker next to this file; `size` defaults to the app's choice. */
export function nodeParsePool(size = Math.min(availableParallelism() - 1, MAX_PARSE_WORKERS)): NoteParsePool {
  const file = new URL("./parseWorker.mjs", import.meta.url);
  return createNoteParsePool({ createPort: () => nodeWorkerPort(file), size });
}
