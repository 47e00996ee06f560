import { validateUserPath, validateVaultPath, isValidVaultPath } from "./pathRules";
import { decodeFileText } from "./utf8";
import { VaultError, toVaultError } from "./vaultError";
import { baseName, compareCodeUnits, parentPath } from "./vaultPath";
import type { FileEntry, ListOptions, RemoveOptions, VaultFs, WriteOptions } from "./vaultFs";

/** The part of a granted file handle this back end uses. */
export interface FsaFileHandle {
  readonly kind: "file";
  readonly name: string;
  getFile(): Promise<{ size: number; lastModified: number; arrayBuffer(): Promise<ArrayBuffer> }>;
  createWritable(): Promise<{ write(data: Uint8Array): Promise<void>; close(): Promise<void>; abort(): Promise<void> }>;
  isSameEntry?(other: FsaHandle): Promise<boolean>;
}

/** The part of a granted directory handle this back end uses. */
export interface FsaDirectoryHandle {
  readonly kind: "directory";
  readonly name: string;
  getDirectoryHandle(name: string, options?: { create?: boolean }): Promise<FsaDirectoryHandle>;
  getFileHandle(name: string, options?: { create?: boolean }): Promise<FsaFileHandle>;
  removeEntry(name: string, options?: { recursive?: boolean }): Promise<void>;
  values(): AsyncIterable<FsaHandle>;
  isSameEntry?(other: FsaHandle): Promise<boolean>;
}

/** A granted file or directory handle. */
export type FsaHandle = FsaFileHandle | FsaDirectoryHandle;

/** The suffix of the temporary copy a letter-case-only rename goes through. */
const CASE_RENAME_SUFFIX = ".corvane-rename";

function errorName(error: unknown): string | undefined {
  return typeof error === "object" && error !== null ? (error as { name?: unknown }).name as string | undefined : undefined;
}

/**
 * A vault on a folder the user granted through the browser's directory picker.
 * No watcher: changes other programs make are not reported. Writes to one path
 * run one after another.
 */
export class FsAccessVaultFs implements VaultFs {
  readonly id = "fsa" as const;
  private readonly root: FsaDirectoryHandle;
  private readonly locks = new Map<string, Promise<unknown>>();

  constructor(root: FsaDirectoryHandle | FileSystemDirectoryHandle) {
    this.root = root as unknown as FsaDirectoryHandle;
  }

  async list(dir = "", options: ListOptions = {}): Promise<FileEntry[]> {
    const folder = validateVaultPath(dir);
    const handle = await this.lookup(folder);
    if (!handle) throw new VaultError("NOT_FOUND", `Folder not found: ${folder}`, folder);
    if (handle.kind !== "directory") throw new VaultError("NOT_A_DIR", `Not a folder: ${folder}`, folder);
    const entries: FileEntry[] = [];
    try {
      await this.collect(handle, folder, options.recursive === true, entries);
    } catch (error) {
      throw toVaultError(error, folder);
    }
    return entries.sort((a, b) => compareCodeUnits(a.path, b.path));
  }

  async stat(path: string): Promise<FileEntry | null> {
    const normalized = validateVaultPath(path);
    const handle = await this.lookup(normalized);
    return handle ? this.entryOf(normalized, handle) : null;
  }

  async readText(path: string): Promise<string> {
    const normalized = validateUserPath(path);
    return decodeFileText(await this.readFile(normalized), normalized);
  }

  async readBytes(path: string): Promise<Uint8Array> {
    return this.readFile(validateUserPath(path));
  }

  async writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry> {
    return this.writeBytes(path, new TextEncoder().encode(text), options);
  }

  async writeBytes(path: string, bytes: Uint8Array, options: WriteOptions = {}): Promise<FileEntry> {
    const normalized = validateUserPath(path);
    return this.withLock(normalized, () => this.writeUnlocked(normalized, bytes, options));
  }

  async mkdir(path: string): Promise<void> {
    const normalized = validateVaultPath(path);
    if (normalized === "") return;
    const existing = await this.lookup(normalized);
    if (existing?.kind === "file") throw new VaultError("NOT_A_DIR", `A file exists at ${normalized}`, normalized);
    if (existing) return;
    try {
      await this.walk(normalized, true);
    } catch (error) {
      throw toVaultError(error, normalized);
    }
  }

  async remove(path: string, options: RemoveOptions = {}): Promise<void> {
    const normalized = validateUserPath(path);
    const parent = await this.walkQuietly(parentPath(normalized));
    const handle = parent ? await this.child(parent, baseName(normalized)) : null;
    if (!parent || !handle) throw new VaultError("NOT_FOUND", `Not found: ${normalized}`, normalized);
    const recursive = options.recursive === true;
    if (handle.kind === "directory" && !recursive && !(await isEmpty(handle))) {
      throw new VaultError("IO", `Folder is not empty: ${normalized}`, normalized);
    }
    try {
      await parent.removeEntry(baseName(normalized), { recursive });
    } catch (error) {
      if (errorName(error) === "InvalidModificationError") {
        throw new VaultError("IO", `Folder is not empty: ${normalized}`, normalized, { cause: error });
      }
      throw toVaultError(error, normalized);
    }
  }

  async rename(from: string, to: string): Promise<void> {
    const source = validateUserPath(from);
    const target = validateUserPath(to);
    const sourceHandle = await this.lookup(source);
    if (!sourceHandle) throw new VaultError("NOT_FOUND", `Not found: ${source}`, source);
    if (source === target) return;
    if (sourceHandle.kind === "directory" && target.startsWith(source + "/")) {
      throw new VaultError("INVALID_PATH", "Cannot move a folder into itself", target);
    }
    const targetHandle = await this.lookup(target);
    if (targetHandle) {
      const caseOnly = source.toLowerCase() === target.toLowerCase();
      // On a case-sensitive folder the two names can be two real entries: never overwrite one.
      if (!caseOnly || !(await sameEntry(sourceHandle, targetHandle))) {
        throw new VaultError("EXISTS", `Destination already exists: ${target}`, target);
      }
      const temporary = source + CASE_RENAME_SUFFIX;
      await this.move(sourceHandle, source, temporary);
      const temporaryHandle = await this.lookup(temporary);
      if (!temporaryHandle) throw new VaultError("NOT_FOUND", `Not found: ${temporary}`, temporary);
      await this.move(temporaryHandle, temporary, target);
      return;
    }
    await this.move(sourceHandle, source, target);
  }

  /**
   * Copies everything, and only then removes the source: a failed copy loses
   * nothing, and only a copy this move started is cleared away again.
   */
  private async move(handle: FsaHandle, source: string, target: string): Promise<void> {
    if (await this.lookup(target)) {
      throw new VaultError("EXISTS", `Destination already exists: ${target}`, target);
    }
    try {
      await this.copy(handle, target);
    } catch (error) {
      await this.remove(target, { recursive: true }).catch(() => undefined);
      throw toVaultError(error, source);
    }
    await this.remove(source, { recursive: true });
  }

  private async copy(handle: FsaHandle, target: string): Promise<void> {
    if (handle.kind === "file") {
      const file = await handle.getFile();
      await this.writeBytes(target, new Uint8Array(await file.arrayBuffer()), { expectedMtimeMs: null });
      return;
    }
    await this.mkdir(target);
    for await (const child of handle.values()) await this.copy(child, `${target}/${child.name}`);
  }

  private async writeUnlocked(path: string, bytes: Uint8Array, options: WriteOptions): Promise<FileEntry> {
    const existing = await this.lookup(path);
    if (existing?.kind === "directory") throw new VaultError("NOT_A_FILE", `A folder exists at ${path}`, path);
    const expected = options.expectedMtimeMs;
    if (expected === null && existing) throw new VaultError("EXISTS", `File already exists: ${path}`, path);
    if (typeof expected === "number") {
      const current = existing ? (await existing.getFile()).lastModified : undefined;
      if (current !== expected) {
        throw new VaultError("CONFLICT", `File changed on disk since it was read: ${path}`, path);
      }
    }
    let parent: FsaDirectoryHandle | null;
    try {
      parent = await this.walk(parentPath(path), true, path);
    } catch (error) {
      throw toVaultError(error, path);
    }
    if (!parent) throw new VaultError("NOT_FOUND", `Folder not found for ${path}`, path);
    let writable: Awaited<ReturnType<FsaFileHandle["createWritable"]>> | null = null;
    try {
      const fileHandle = await parent.getFileHandle(baseName(path), { create: true });
      writable = await fileHandle.createWritable();
      await writable.write(bytes);
      await writable.close();
      writable = null;
      return await this.entryOf(path, fileHandle);
    } catch (error) {
      await writable?.abort().catch(() => undefined);
      throw toVaultError(error, path);
    }
  }

  private async readFile(path: string): Promise<Uint8Array> {
    const handle = await this.lookup(path);
    if (!handle) throw new VaultError("NOT_FOUND", `File not found: ${path}`, path);
    if (handle.kind !== "file") throw new VaultError("NOT_A_FILE", `Not a file: ${path}`, path);
    try {
      return new Uint8Array(await (await handle.getFile()).arrayBuffer());
    } catch (error) {
      throw toVaultError(error, path);
    }
  }

  private async collect(folder: FsaDirectoryHandle, folderPath: string, recursive: boolean, out: FileEntry[]) {
    for await (const child of folder.values()) {
      const childPath = folderPath === "" ? child.name : `${folderPath}/${child.name}`;
      // A name the vault cannot address is left out with everything below it.
      if (!isValidVaultPath(childPath)) continue;
      out.push(await this.entryOf(childPath, child));
      if (recursive && child.kind === "directory") {
        try {
          await this.collect(child, childPath, true, out);
        } catch {
          // An unreadable subfolder ends that subfolder only.
        }
      }
    }
  }

  private async entryOf(path: string, handle: FsaHandle): Promise<FileEntry> {
    if (handle.kind === "directory") return { path, kind: "dir", size: 0, mtimeMs: 0, ctimeMs: 0 };
    const file = await handle.getFile();
    return { path, kind: "file", size: file.size, mtimeMs: file.lastModified, ctimeMs: file.lastModified };
  }

  /** The handle at `path`, or null when nothing (or no folder on the way) is there. */
  private async lookup(path: string): Promise<FsaHandle | null> {
    if (path === "") return this.root;
    const parent = await this.walkQuietly(parentPath(path));
    return parent ? this.child(parent, baseName(path)) : null;
  }

  private async child(parent: FsaDirectoryHandle, name: string): Promise<FsaHandle | null> {
    try {
      return await parent.getFileHandle(name);
    } catch {
      try {
        return await parent.getDirectoryHandle(name);
      } catch {
        return null;
      }
    }
  }

  private async walkQuietly(path: string): Promise<FsaDirectoryHandle | null> {
    try {
      return await this.walk(path, false);
    } catch {
      return null;
    }
  }

  /** The folder at `path`, creating missing ones when asked; null when one is missing. */
  private async walk(path: string, create: boolean, requested = path): Promise<FsaDirectoryHandle | null> {
    let folder = this.root;
    if (path === "") return folder;
    for (const segment of path.split("/")) {
      try {
        folder = await folder.getDirectoryHandle(segment, { create });
      } catch (error) {
        if (errorName(error) === "TypeMismatchError") {
          throw new VaultError("NOT_A_DIR", `A file exists where a folder is needed: ${segment}`, requested, {
            cause: error,
          });
        }
        if (errorName(error) === "NotFoundError") return null;
        throw toVaultError(error, requested);
      }
    }
    return folder;
  }

  private withLock<T>(path: string, work: () => Promise<T>): Promise<T> {
    const previous = this.locks.get(path) ?? Promise.resolve();
    const result = previous.then(work, work);
    const tail = result.catch(() => undefined);
    this.locks.set(path, tail);
    void tail.then(() => {
      if (this.locks.get(path) === tail) this.locks.delete(path);
    });
    return result;
  }
}

async function isEmpty(folder: FsaDirectoryHandle): Promise<boolean> {
  for await (const _child of folder.values()) return false;
  return true;
}

/** Whether two handles are one entry; when the browser cannot tell, they are taken as two. */
async function sameEntry(a: FsaHandle, b: FsaHandle): Promise<boolean> {
  if (typeof a.isSameEntry !== "function") return false;
  try {
    return await a.isSameEntry(b);
  } catch {
    return false;
  }
}
