// The parse worker of the benchmark's engine: the same handler the app's Web Workers run, over `worker_threads`.
import { parentPort } from "node:worker_threads";
import { answerParseRequest } from "../../web/vault-engine/src/index";

parentPort?.on("message", (data: unknown) => parentPort?.postMessage(answerParseRequest(data)));
