// The page's note parse worker: answers each batch of notes the vault engine sends.
import { answerParseRequest } from "@corvane/vault-engine";

/** What this file needs of the worker's global scope. */
interface WorkerScope {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
}

const scope = self as unknown as WorkerScope;
scope.addEventListener("message", (event) => scope.postMessage(answerParseRequest(event.data)));
