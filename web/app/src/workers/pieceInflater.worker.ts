// The page's worker that decompresses pieces of a compressed answer (the
// index cache's) that the vault engine sends, handing the bytes back.
import { answerInflateRequest, inflateAnswerTransfer } from "@corvane/vault-engine";

/** What this file needs of the worker's global scope. */
interface WorkerScope {
  postMessage(message: unknown, transfer: Transferable[]): void;
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
}

const scope = self as unknown as WorkerScope;
scope.addEventListener("message", (event) => {
  void answerInflateRequest(event.data).then((answer) => scope.postMessage(answer, inflateAnswerTransfer(answer)));
});
