import type { FsaDirectoryHandle, FsaFileHandle, FsaHandle } from "../../src/index";

/** Shared state of one fake folder tree: its clock and whether names ignore letter case. */
interface Volume {
  caseInsensitive: boolean;
  now: number;
  /** Names whose reads fail, to cut a copy off half-way. */
  unreadable: Set<string>;
}

function domError(name: string, message = name): DOMException {
  return new DOMException(message, name);
}

/** An in-memory stand-in for the browser's granted folder handles. */
export class FakeFile implements FsaFileHandle {
  readonly kind = "file" as const;
  data: Uint8Array = new Uint8Array();
  lastModified: number;
  constructor(
    public name: string,
    private readonly volume: Volume,
  ) {
    this.lastModified = volume.now++;
  }
  async getFile() {
    if (this.volume.unreadable.has(this.name)) throw domError("NotReadableError", "could not read");
    const data = this.data;
    return { size: data.byteLength, lastModified: this.lastModified, arrayBuffer: async () => data.slice().buffer };
  }
  async createWritable() {
    let pending = new Uint8Array();
    return {
      write: async (chunk: Uint8Array) => {
        pending = new Uint8Array(chunk);
      },
      close: async () => {
        this.data = pending;
        this.lastModified = this.volume.now++;
      },
      abort: async () => {},
    };
  }
  async isSameEntry(other: FsaHandle): Promise<boolean> {
    return other === this;
  }
}

export class FakeDirectory implements FsaDirectoryHandle {
  readonly kind = "directory" as const;
  readonly children = new Map<string, FakeDirectory | FakeFile>();
  constructor(
    public name: string,
    readonly volume: Volume = { caseInsensitive: false, now: 1_000, unreadable: new Set() },
  ) {}

  private find(name: string): [string, FakeDirectory | FakeFile] | undefined {
    if (this.children.has(name)) return [name, this.children.get(name)!];
    if (!this.volume.caseInsensitive) return undefined;
    for (const entry of this.children) if (entry[0].toLowerCase() === name.toLowerCase()) return entry;
    return undefined;
  }

  async getDirectoryHandle(name: string, options: { create?: boolean } = {}) {
    const found = this.find(name)?.[1];
    if (found?.kind === "file") throw domError("TypeMismatchError");
    if (found) return found;
    if (!options.create) throw domError("NotFoundError");
    const folder = new FakeDirectory(name, this.volume);
    this.children.set(name, folder);
    return folder;
  }

  async getFileHandle(name: string, options: { create?: boolean } = {}) {
    const found = this.find(name)?.[1];
    if (found?.kind === "directory") throw domError("TypeMismatchError");
    if (found) return found;
    if (!options.create) throw domError("NotFoundError");
    const file = new FakeFile(name, this.volume);
    this.children.set(name, file);
    return file;
  }

  async removeEntry(name: string, options: { recursive?: boolean } = {}) {
    const found = this.find(name);
    if (!found) throw domError("NotFoundError");
    if (found[1].kind === "directory" && found[1].children.size > 0 && !options.recursive) {
      throw domError("InvalidModificationError");
    }
    this.children.delete(found[0]);
  }

  async *values() {
    for (const child of [...this.children.values()]) yield child;
  }

  async isSameEntry(other: FsaHandle): Promise<boolean> {
    return other === this;
  }

  /** Writes a file at a slash path, creating folders. */
  put(path: string, content: string | Uint8Array): FakeFile {
    const parts = path.split("/");
    let folder: FakeDirectory = this;
    for (const part of parts.slice(0, -1)) {
      let next = folder.children.get(part);
      if (!next) {
        next = new FakeDirectory(part, this.volume);
        folder.children.set(part, next);
      }
      folder = next as FakeDirectory;
    }
    const file = new FakeFile(parts.at(-1)!, this.volume);
    file.data = typeof content === "string" ? new TextEncoder().encode(content) : content;
    folder.children.set(file.name, file);
    return file;
  }

  /** Every path below this folder, sorted. */
  paths(prefix = ""): string[] {
    const out: string[] = [];
    for (const [name, child] of this.children) {
      const path = prefix + name;
      out.push(child.kind === "directory" ? path + "/" : path);
      if (child.kind === "directory") out.push(...child.paths(path + "/"));
    }
    return out.sort();
  }
}
