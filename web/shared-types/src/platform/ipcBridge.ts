import { shellBridgeGlobal } from "./shellGlobal";
import { VaultError } from "./vaultError";

/** Options of one command call. */
export interface InvokeOptions {
  /** Request headers, passed on only when present (the binary write channel uses them). */
  headers?: Record<string, string>;
}

/** The arguments of a command: named JSON arguments, or the raw bytes of a request body. */
export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

/**
 * A successful answer as it crossed from the native side, not yet decoded:
 * its bytes, compressed or not, and its content type. Decoding large answers
 * costs the page's thread; with the bytes, a worker can do it instead.
 */
export interface EncodedAnswer {
  readonly body: ArrayBuffer;
  readonly encoding: "gzip" | "identity";
  readonly contentType: string;
}

/**
 * Hears an undecoded answer's bytes in order as they arrive, before the whole
 * answer is in: a chunk is to be read, not kept changed or handed over.
 */
export type AnswerBytesListener = (chunk: Uint8Array, encoding: EncodedAnswer["encoding"]) => void;

/** Whether a value has the shape of an `EncodedAnswer`. */
export function isEncodedAnswer(value: unknown): value is EncodedAnswer {
  if (typeof value !== "object" || value === null) return false;
  const answer = value as Record<string, unknown>;
  return (
    answer.body instanceof ArrayBuffer &&
    (answer.encoding === "gzip" || answer.encoding === "identity") &&
    typeof answer.contentType === "string"
  );
}

/** The page's road to the native commands and events. */
export interface IpcBridge {
  /** Calls a native command; rejects with the native error record when it is refused. */
  invoke<T = unknown>(command: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
  /**
   * Calls a native command with named arguments and answers its successful
   * answer undecoded; rejects like `invoke`. Only bridges that can offer it do.
   * `onBytes`, when given, hears the bytes as they arrive, where the shell can tell them.
   */
  invokeEncoded?(command: string, args: Record<string, unknown>, onBytes?: AnswerBytesListener): Promise<EncodedAnswer>;
  /** Listens to a native event; the handler gets the payload only, of events sent from the call on (before it resolves). */
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void>;
  /** The URL under which the web view loads a local file of an open vault. */
  convertFileSrc(path: string): string;
}

function requireShell() {
  const shell = shellBridgeGlobal();
  if (!shell) throw new VaultError("UNSUPPORTED", "The desktop shell is not available");
  return shell;
}

/** The bridge bound to the native shell's page-side object; it fails outside the shell. */
export const defaultIpcBridge: IpcBridge = {
  async invoke<T>(command: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T> {
    const shell = requireShell();
    const answer =
      options?.headers !== undefined
        ? shell.invoke(command, args ?? {}, options.headers)
        : shell.invoke(command, args ?? {});
    return (await answer) as T;
  },
  async invokeEncoded(command: string, args: Record<string, unknown>, onBytes?: AnswerBytesListener): Promise<EncodedAnswer> {
    const shell = requireShell();
    if (typeof shell.invokeEncoded !== "function") throw new VaultError("UNSUPPORTED", "The desktop shell cannot answer undecoded");
    const answer = await (onBytes === undefined ? shell.invokeEncoded(command, args) : shell.invokeEncoded(command, args, onBytes));
    if (!isEncodedAnswer(answer)) throw new VaultError("IO", "The desktop shell's answer had an unknown form");
    return answer;
  },
  async listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
    return requireShell().listen(event, handler as (payload: unknown) => void);
  },
  convertFileSrc(path: string): string {
    return requireShell().convertFileSrc(path);
  },
};
