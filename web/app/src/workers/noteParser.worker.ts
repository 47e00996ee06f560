// The page's note parse worker: answers each batch of notes the vault engine sends.
import { answerParseRequestAsync } from "@corvane/vault-engine";

/** What this file needs of the worker's global scope. */
interface WorkerScope {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
}

const scope = self as unknown as WorkerScope;
/** The batches are answered one after another, in the order they came, as the pool expects. */
let answered: Promise<void> = Promise.resolve();
scope.addEventListener("message", (event) => {
  const data: unknown = event.data;
  answered = answered
    .then(async () => scope.postMessage(await answerParseRequestAsync(data)))
    .catch((error: unknown) => {
      // Thrown again outside the chain: the page hears of it as of any failure of its worker.
      setTimeout(() => {
        throw error;
      });
    });
});
