/**
 * The object the native shell injects into the page before any of its scripts
 * run. Its presence is how the page knows it runs inside the shell.
 */
export interface ShellBridgeGlobal {
  invoke(command: string, args?: unknown, headers?: Record<string, string>): Promise<unknown>;
  /** A command whose successful answer is left as it crossed (`EncodedAnswer`). */
  invokeEncoded?(command: string, args?: unknown, onBytes?: (chunk: Uint8Array, encoding: "gzip" | "identity") => void): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  convertFileSrc(path: string): string;
  close?(): Promise<unknown> | unknown;
  minimize?(): Promise<unknown> | unknown;
  toggleMaximize?(): Promise<unknown> | unknown;
  isMaximized?(): Promise<boolean> | boolean;
  setTitle?(title: string): Promise<unknown> | unknown;
  startDragging?(): Promise<unknown> | unknown;
}

/** The global's name; the shell's injected script defines it. */
export const SHELL_BRIDGE_GLOBAL = "__CORVANE__";

/** The injected bridge object, or undefined in a plain browser. */
export function shellBridgeGlobal(): ShellBridgeGlobal | undefined {
  const candidate = (globalThis as Record<string, unknown>)[SHELL_BRIDGE_GLOBAL];
  if (typeof candidate !== "object" || candidate === null) return undefined;
  return typeof (candidate as { invoke?: unknown }).invoke === "function"
    ? (candidate as ShellBridgeGlobal)
    : undefined;
}
