// The part of a vault back end that archive import and restore use, over a
// real folder on disk: written files leave memory as they would in the program.
import { mkdir, readFile, readdir, stat, writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { FileEntry, VaultFs } from "../../web/shared-types/src/index";

async function entryOf(root: string, path: string): Promise<FileEntry | null> {
  try {
    const info = await stat(join(root, path));
    return { path, kind: info.isDirectory() ? "dir" : "file", size: info.isDirectory() ? 0 : info.size, mtimeMs: info.mtimeMs, ctimeMs: info.ctimeMs };
  } catch {
    return null;
  }
}

/** A vault file system over `root` with what import and restore call. */
export function diskVault(root: string): VaultFs {
  const unused = (): never => {
    throw new Error("not used by archive work");
  };
  return {
    id: "memory",
    async list(dir = "", options) {
      const entries: FileEntry[] = [];
      const visit = async (folder: string): Promise<void> => {
        for (const item of await readdir(join(root, folder), { withFileTypes: true })) {
          const path = folder === "" ? item.name : `${folder}/${item.name}`;
          const entry = await entryOf(root, path);
          if (entry) entries.push(entry);
          if (item.isDirectory() && options?.recursive) await visit(path);
        }
      };
      await visit(dir);
      return entries;
    },
    stat: (path) => entryOf(root, path),
    readText: async (path) => readFile(join(root, path), "utf8"),
    readBytes: async (path) => new Uint8Array(await readFile(join(root, path))),
    writeText: unused,
    async writeBytes(path, bytes) {
      const slash = path.lastIndexOf("/");
      if (slash > 0) await mkdir(join(root, path.slice(0, slash)), { recursive: true });
      await writeFile(join(root, path), bytes);
      return (await entryOf(root, path))!;
    },
    async mkdir(path) {
      await mkdir(join(root, path), { recursive: true });
    },
    rename: unused,
    remove: unused,
  } as VaultFs;
}
