import { shellBridgeGlobal } from "./shellGlobal";
import { VaultError } from "./vaultError";

/** Options of one command call. */
export interface InvokeOptions {
  /** Request headers, passed on only when present (the binary write channel uses them). */
  headers?: Record<string, string>;
}

/** The arguments of a command: named JSON arguments, or the raw bytes of a request body. */
export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

/** The page's road to the native commands and events. */
export interface IpcBridge {
  /** Calls a native command; rejects with the native error record when it is refused. */
  invoke<T = unknown>(command: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
  /** Listens to a native event; the handler gets the payload only. */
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
  async listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
    return requireShell().listen(event, handler as (payload: unknown) => void);
  },
  convertFileSrc(path: string): string {
    return requireShell().convertFileSrc(path);
  },
};
