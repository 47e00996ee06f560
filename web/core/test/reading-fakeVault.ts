// A small vault for the reading-view tests: notes and media in a MemoryVaultFs,
// links resolved by path or file stem, reads counted.
import { Emitter, MemoryVaultFs, fileCategory, stemName } from "@corvane/shared-types";
import type { LinkSubpath } from "@corvane/markdown";
import type { ReadingVault, ResolvedLinkInfo } from "../src/reading/index";

export class FakeVault implements ReadingVault {
  readonly fs: MemoryVaultFs;
  readonly reads: string[] = [];
  readonly events = new Emitter<{ "file-modified": { path: string } }>();
  failResources = false;
  private readonly paths: string[];

  constructor(files: Record<string, string>) {
    this.fs = new MemoryVaultFs(files);
    this.paths = Object.keys(files);
  }

  resolveLink(fromPath: string, target: string, subpath?: LinkSubpath): ResolvedLinkInfo {
    if (target === "" && subpath) return { path: fromPath, exists: true, category: "note" };
    const path = this.paths.find((candidate) => candidate === target || candidate === `${target}.md` || stemName(candidate) === target);
    if (!path) return { path: null, exists: false, category: fileCategory(`${target}.md`), createPath: `${target}.md` };
    return { path, exists: true, category: fileCategory(path) };
  }

  getResourceUrl(path: string): Promise<string> {
    if (this.failResources) return Promise.reject(new Error("no"));
    return Promise.resolve(`asset://localhost/${encodeURIComponent(path)}`);
  }

  async readNote(path: string): Promise<{ content: string }> {
    this.reads.push(path);
    return { content: await this.fs.readText(path) };
  }

  async write(path: string, text: string): Promise<void> {
    await this.fs.writeText(path, text);
    this.events.emit("file-modified", { path });
  }
}
