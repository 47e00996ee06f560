import { defaultIpcBridge, type AnswerBytesListener, type EncodedAnswer, type IpcBridge } from "./ipcBridge";
import { validateVaultPath } from "./pathRules";
import { VaultError, toVaultError } from "./vaultError";
import type {
  Expect,
  FileEntry,
  FsChange,
  ListOptions,
  RemoveOptions,
  TextRead,
  VaultFs,
  VaultRoot,
  WatchListener,
  WriteOptions,
} from "./vaultFs";

/** The native event that carries a vault's outside changes. */
export const VAULT_FS_EVENT = "vault://fs";

/** Paths per batched text read, the most the native side takes: each request costs the page far more than its size does. */
const BATCH_PATHS = 512;
/** Batched reads in flight at once, so the native side reads several files side by side. */
const BATCHES_IN_FLIGHT = 4;

const CHANGE_KINDS: ReadonlySet<string> = new Set(["create", "modify", "delete", "rename"]);

/** The native form of a write precondition; a non-finite time is refused before anything is sent. */
export function expectOf(options: WriteOptions | undefined): Expect {
  const expected = options?.expectedMtimeMs;
  if (expected === undefined) return { kind: "any" };
  if (expected === null) return { kind: "absent" };
  if (typeof expected !== "number" || !Number.isFinite(expected)) {
    throw new VaultError("INVALID_PATH", "expectedMtimeMs must be a finite number");
  }
  return { kind: "mtime", ms: expected };
}

/** The `x-corvane-expect` header form of a precondition. */
function expectHeader(expect: Expect): string {
  return expect.kind === "mtime" ? String(expect.ms) : expect.kind;
}

function encodePathHeader(path: string): string {
  try {
    return encodeURIComponent(path);
  } catch {
    // Only half of a surrogate pair fails here; it cannot name a file on disk.
    throw new VaultError("INVALID_PATH", "Path is not valid Unicode text", path);
  }
}

function toBytes(answer: unknown): Uint8Array {
  if (answer instanceof Uint8Array) return answer;
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer)) {
    return new Uint8Array(answer.buffer.slice(answer.byteOffset, answer.byteOffset + answer.byteLength));
  }
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  throw new VaultError("IO", "The file's bytes could not be read");
}

/** Values per entry of a packed listing: path, kind (0 file, 1 folder), size, mtimeMs, ctimeMs. */
const PACKED_ENTRY_VALUES = 5;
const PACKED_LISTING_DECODER = new TextDecoder("utf-8", { fatal: true });

/**
 * The entries of a packed listing: one flat JSON array, five values an entry,
 * which crosses in about half the bytes of the records and parses faster. A
 * listing already in records (a native side that does not pack) is taken as it is.
 */
function unpackListing(answer: unknown): FileEntry[] {
  if (Array.isArray(answer)) return answer as FileEntry[];
  const unreadable = () => new VaultError("IO", "The folder listing could not be read");
  let values: unknown;
  try {
    values = JSON.parse(PACKED_LISTING_DECODER.decode(toBytes(answer)));
  } catch {
    throw unreadable();
  }
  if (!Array.isArray(values) || values.length % PACKED_ENTRY_VALUES !== 0) throw unreadable();
  const entries: FileEntry[] = new Array<FileEntry>(values.length / PACKED_ENTRY_VALUES);
  for (let at = 0, index = 0; at < values.length; at += PACKED_ENTRY_VALUES, index++) {
    const path: unknown = values[at];
    const kind: unknown = values[at + 1];
    const size: unknown = values[at + 2];
    const mtimeMs: unknown = values[at + 3];
    const ctimeMs: unknown = values[at + 4];
    if (typeof path !== "string" || (kind !== 0 && kind !== 1) || typeof size !== "number" || typeof mtimeMs !== "number" || typeof ctimeMs !== "number") {
      throw unreadable();
    }
    entries[index] = { path, kind: kind === 1 ? "dir" : "file", size, mtimeMs, ctimeMs };
  }
  return entries;
}

/** Keeps only well-formed changes of a native batch, copying just their known fields. */
function cleanChanges(events: unknown[]): FsChange[] {
  const changes: FsChange[] = [];
  for (const event of events) {
    if (typeof event !== "object" || event === null) continue;
    const { kind, path, oldPath } = event as { kind?: unknown; path?: unknown; oldPath?: unknown };
    if (typeof kind !== "string" || !CHANGE_KINDS.has(kind) || typeof path !== "string") continue;
    const change: FsChange = { kind: kind as FsChange["kind"], path };
    if (kind === "rename" && typeof oldPath === "string") change.oldPath = oldPath;
    changes.push(change);
  }
  return changes;
}

/**
 * The desktop back end: a vault's files through the native vault commands. Every
 * path passes the client rules before it leaves the page; one native watcher
 * serves every listener of the adapter.
 */
export class ShellVaultFs implements VaultFs {
  readonly id = "shell" as const;
  readonly rootId: string;
  readonly name: string;
  readonly displayPath: string;
  private readonly bridge: IpcBridge;
  private readonly listeners = new Set<WatchListener>();
  private unlisten: (() => void) | null = null;
  /** Orders the set-up and tear-down of the native subscription. */
  private chain: Promise<unknown> = Promise.resolve();

  constructor(root: VaultRoot, bridge: IpcBridge = defaultIpcBridge) {
    this.rootId = root.rootId;
    this.name = root.name;
    this.displayPath = root.displayPath;
    this.bridge = bridge;
  }

  async list(dir = "", options: ListOptions = {}): Promise<FileEntry[]> {
    const folder = validateVaultPath(dir);
    if (options.recursive !== true) return this.call<FileEntry[]>("vault_list", { dir: folder, recursive: false }, folder);
    // A recursive listing can hold a whole large vault: it comes packed.
    return unpackListing(await this.call<unknown>("vault_list", { dir: folder, recursive: true, packed: true }, folder));
  }

  async stat(path: string): Promise<FileEntry | null> {
    const normalized = validateVaultPath(path);
    return (await this.call<FileEntry | null>("vault_stat", { path: normalized }, normalized)) ?? null;
  }

  async readText(path: string): Promise<string> {
    const normalized = validateVaultPath(path);
    return this.call<string>("vault_read_text", { path: normalized }, normalized);
  }

  async readTexts(paths: readonly string[]): Promise<TextRead[]> {
    const results: TextRead[] = new Array<TextRead>(paths.length);
    const asked: { index: number; path: string }[] = [];
    paths.forEach((path, index) => {
      try {
        asked.push({ index, path: validateVaultPath(path) });
      } catch (error) {
        results[index] = { path, error: toVaultError(error, path) };
      }
    });
    const batches: (typeof asked)[] = [];
    for (let start = 0; start < asked.length; start += BATCH_PATHS) batches.push(asked.slice(start, start + BATCH_PATHS));
    let next = 0;
    const worker = async () => {
      while (next < batches.length) {
        const batch = batches[next++]!;
        await this.readBatch(batch, paths, results);
      }
    };
    await Promise.all(Array.from({ length: Math.min(BATCHES_IN_FLIGHT, batches.length) }, worker));
    return results;
  }

  async readTextsEncoded(paths: readonly string[]): Promise<EncodedAnswer | null> {
    if (typeof this.bridge.invokeEncoded !== "function" || paths.length === 0 || paths.length > BATCH_PATHS) return null;
    const normalized: string[] = [];
    for (const path of paths) {
      try {
        normalized.push(validateVaultPath(path));
      } catch {
        // Such a path is refused before it leaves the page: `readTexts` answers it.
        return null;
      }
    }
    try {
      // Packed: the texts cross as their bytes, with nothing to escape or unescape.
      return await this.bridge.invokeEncoded("vault_read_text", { rootId: this.rootId, paths: normalized, packed: true });
    } catch (error) {
      throw toVaultError(error);
    }
  }

  /** One batch into `results`; entries the native side left unread are read one by one. */
  private async readBatch(batch: { index: number; path: string }[], paths: readonly string[], results: TextRead[]) {
    let answers: unknown;
    try {
      answers = await this.bridge.invoke<unknown>("vault_read_text", { rootId: this.rootId, paths: batch.map((item) => item.path) });
    } catch (error) {
      for (const { index, path } of batch) results[index] = { path: paths[index]!, error: toVaultError(error, path) };
      return;
    }
    const list = Array.isArray(answers) ? answers : [];
    for (let i = 0; i < batch.length; i++) {
      const { index, path } = batch[i]!;
      const answer = list[i] as { text?: unknown; error?: unknown } | null | undefined;
      if (answer && typeof answer.text === "string") {
        results[index] = { path: paths[index]!, text: answer.text };
      } else if (answer && answer.error !== undefined) {
        results[index] = { path: paths[index]!, error: toVaultError(answer.error, path) };
      } else {
        try {
          results[index] = { path: paths[index]!, text: await this.readText(path) };
        } catch (error) {
          results[index] = { path: paths[index]!, error: toVaultError(error, path) };
        }
      }
    }
  }

  async readBytes(path: string): Promise<Uint8Array> {
    const normalized = validateVaultPath(path);
    return toBytes(await this.call<unknown>("vault_read_bytes", { path: normalized }, normalized));
  }

  async readBytesEncoded(path: string, onBytes?: AnswerBytesListener): Promise<EncodedAnswer | null> {
    const normalized = validateVaultPath(path);
    if (typeof this.bridge.invokeEncoded !== "function") return null;
    const args = { rootId: this.rootId, path: normalized };
    try {
      return await (onBytes === undefined
        ? this.bridge.invokeEncoded("vault_read_bytes", args)
        : this.bridge.invokeEncoded("vault_read_bytes", args, onBytes));
    } catch (error) {
      throw toVaultError(error, normalized);
    }
  }

  async writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry> {
    const normalized = validateVaultPath(path);
    const expect = expectOf(options);
    return this.call<FileEntry>("vault_write_text", { path: normalized, content: text, expect }, normalized);
  }

  async writeBytes(path: string, bytes: Uint8Array, options?: WriteOptions): Promise<FileEntry> {
    return this.sendBytes(path, bytes, options, null);
  }

  async writeBytesEncoded(path: string, body: Uint8Array, encoding: "gzip", options?: WriteOptions): Promise<FileEntry> {
    return this.sendBytes(path, body, options, encoding);
  }

  /** A binary write; a compressed body is named by its header and decompressed by the native side before the write. */
  private async sendBytes(path: string, body: Uint8Array, options: WriteOptions | undefined, encoding: "gzip" | null): Promise<FileEntry> {
    const normalized = validateVaultPath(path);
    const expect = expectOf(options);
    const headers: Record<string, string> = {
      "x-corvane-root": this.rootId,
      "x-corvane-path": encodePathHeader(normalized),
      "x-corvane-expect": expectHeader(expect),
    };
    if (encoding !== null) headers["x-corvane-body-encoding"] = encoding;
    try {
      return await this.bridge.invoke<FileEntry>("vault_write_bytes", body, { headers });
    } catch (error) {
      throw toVaultError(error, normalized);
    }
  }

  async mkdir(path: string): Promise<void> {
    const normalized = validateVaultPath(path);
    await this.call("vault_mkdir", { path: normalized }, normalized);
  }

  async rename(from: string, to: string): Promise<void> {
    const source = validateVaultPath(from);
    const target = validateVaultPath(to);
    await this.call("vault_rename", { from: source, to: target }, source);
  }

  async remove(path: string, options: RemoveOptions = {}): Promise<void> {
    const normalized = validateVaultPath(path);
    await this.call("vault_remove", { path: normalized, recursive: options.recursive === true }, normalized);
  }

  async watch(listener: WatchListener): Promise<() => void> {
    this.listeners.add(listener);
    try {
      await this.serially(async () => {
        if (this.unlisten) return;
        // The handler hears events from the call to listen on, so the watch
        // starts at once and no change it reports is lost.
        const [listening, starting] = await Promise.allSettled([
          this.bridge.listen(VAULT_FS_EVENT, (payload) => this.deliver(payload)),
          this.bridge.invoke("vault_watch_start", { rootId: this.rootId }),
        ]);
        if (listening.status === "rejected") {
          if (starting.status === "fulfilled") {
            await this.bridge.invoke("vault_watch_stop", { rootId: this.rootId }).catch(() => undefined);
          }
          throw listening.reason;
        }
        if (starting.status === "rejected") {
          listening.value();
          throw starting.reason;
        }
        this.unlisten = listening.value;
      });
    } catch (error) {
      this.listeners.delete(listener);
      throw toVaultError(error);
    }
    let subscribed = true;
    return () => {
      if (!subscribed) return;
      subscribed = false;
      this.listeners.delete(listener);
      if (this.listeners.size > 0) return;
      void this.serially(async () => {
        if (this.listeners.size > 0 || !this.unlisten) return;
        this.dropSubscription();
        try {
          await this.bridge.invoke("vault_watch_stop", { rootId: this.rootId });
        } catch {
          // The watcher goes with the vault anyway; nothing to tell the user.
        }
      });
    };
  }

  /** A URL the web view loads straight from disk; null for the root or a refused path. */
  mediaUrl(path: string): string | null {
    let normalized: string;
    try {
      normalized = validateVaultPath(path);
    } catch {
      return null;
    }
    if (normalized === "") return null;
    const separator = this.displayPath.includes("\\") ? "\\" : "/";
    let root = this.displayPath;
    while (root.endsWith(separator)) root = root.slice(0, -1);
    return this.bridge.convertFileSrc(root + separator + normalized.split("/").join(separator));
  }

  /** Ends the adapter: the listeners go and the native vault is released. */
  async close(): Promise<void> {
    this.listeners.clear();
    await this.serially(async () => this.dropSubscription());
    try {
      await this.bridge.invoke("vault_close", { rootId: this.rootId });
    } catch {
      // Closing is best effort: a vault the native side already forgot is closed.
    }
  }

  private async call<T>(command: string, args: Record<string, unknown>, fallbackPath: string): Promise<T> {
    try {
      return await this.bridge.invoke<T>(command, { rootId: this.rootId, ...args });
    } catch (error) {
      throw toVaultError(error, fallbackPath);
    }
  }

  private serially<T>(step: () => Promise<T>): Promise<T> {
    const result = this.chain.then(step, step);
    this.chain = result.catch(() => undefined);
    return result;
  }

  private dropSubscription(): void {
    const unlisten = this.unlisten;
    this.unlisten = null;
    if (!unlisten) return;
    try {
      unlisten();
    } catch (error) {
      console.warn("[corvane] could not stop listening to vault changes", error);
    }
  }

  private deliver(payload: unknown): void {
    if (typeof payload !== "object" || payload === null) return;
    const { rootId, events } = payload as { rootId?: unknown; events?: unknown };
    if (rootId !== this.rootId || !Array.isArray(events)) return;
    const changes = cleanChanges(events);
    if (changes.length === 0) return;
    for (const listener of [...this.listeners]) {
      try {
        listener(changes.map((change) => ({ ...change })));
      } catch (error) {
        console.error("[corvane] watch listener threw", error);
      }
    }
  }
}
