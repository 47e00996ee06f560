import { describe, expect, it, vi } from "vitest";
import { ShellVaultFs, VaultError, type AnswerBytesListener, type EncodedAnswer, type FsChange, type InvokeArgs, type InvokeOptions, type IpcBridge } from "../src/index";

interface Call {
  command: string;
  args: InvokeArgs | undefined;
  options: InvokeOptions | undefined;
}

/** A bridge that records calls, answers from a table and lets tests emit native events. */
class FakeBridge implements IpcBridge {
  calls: Call[] = [];
  handlers = new Map<string, Set<(payload: unknown) => void>>();
  answers = new Map<string, (args: InvokeArgs | undefined) => unknown>();

  async invoke<T>(command: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T> {
    this.calls.push({ command, args, options });
    const answer = this.answers.get(command);
    return (answer ? answer(args) : null) as T;
  }

  async listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
    const set = this.handlers.get(event) ?? new Set();
    this.handlers.set(event, set);
    const h = handler as (payload: unknown) => void;
    set.add(h);
    return () => set.delete(h);
  }

  convertFileSrc(path: string): string {
    return "asset://localhost/" + encodeURIComponent(path);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.handlers.get(event) ?? []) handler(payload);
  }

  commands(): string[] {
    return this.calls.map((c) => c.command);
  }
}

const root = { rootId: "v0123456789abcdef", name: "Vault", displayPath: "/home/u/Vault" };
const entry = { path: "a.md", kind: "file", size: 1, mtimeMs: 1.5, ctimeMs: 1 };

async function settle() {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

describe("ShellVaultFs commands", () => {
  it("adds the vault id, normalises paths and maps options", async () => {
    const bridge = new FakeBridge();
    bridge.answers.set("vault_write_text", () => entry);
    bridge.answers.set("vault_list", () => [entry]);
    const fs = new ShellVaultFs(root, bridge);
    await fs.writeText("a\\b.md", "text");
    await fs.writeText("a.md", "text", { expectedMtimeMs: null });
    await fs.writeText("a.md", "text", { expectedMtimeMs: 1234.567 });
    await fs.list("./notes/", { recursive: "yes" as unknown as boolean });
    await fs.list();
    await fs.list("x", { recursive: true });
    await fs.remove("x", { recursive: 1 as unknown as boolean });
    await fs.rename("a.md", "b/./c.md");
    await fs.mkdir("new");
    expect(bridge.calls.map((c) => [c.command, c.args])).toEqual([
      ["vault_write_text", { rootId: root.rootId, path: "a/b.md", content: "text", expect: { kind: "any" } }],
      ["vault_write_text", { rootId: root.rootId, path: "a.md", content: "text", expect: { kind: "absent" } }],
      ["vault_write_text", { rootId: root.rootId, path: "a.md", content: "text", expect: { kind: "mtime", ms: 1234.567 } }],
      ["vault_list", { rootId: root.rootId, dir: "notes", recursive: false }],
      ["vault_list", { rootId: root.rootId, dir: "", recursive: false }],
      ["vault_list", { rootId: root.rootId, dir: "x", recursive: true, packed: true }],
      ["vault_remove", { rootId: root.rootId, path: "x", recursive: false }],
      ["vault_rename", { rootId: root.rootId, from: "a.md", to: "b/c.md" }],
      ["vault_mkdir", { rootId: root.rootId, path: "new" }],
    ]);
  });

  it("reads a recursive listing that comes packed, and refuses one it cannot read", async () => {
    const bridge = new FakeBridge();
    const fs = new ShellVaultFs(root, bridge);
    const packed = (text: string) => () => new TextEncoder().encode(text).buffer;
    bridge.answers.set("vault_list", packed(String.raw`["d",1,0,1.5,1,"d/\"ü\" 漢.md",0,12,1765936123456.789,1765936000000,"__proto__",0,3,2,2]`));
    expect(await fs.list("", { recursive: true })).toEqual([
      { path: "d", kind: "dir", size: 0, mtimeMs: 1.5, ctimeMs: 1 },
      { path: 'd/"ü" 漢.md', kind: "file", size: 12, mtimeMs: 1765936123456.789, ctimeMs: 1765936000000 },
      { path: "__proto__", kind: "file", size: 3, mtimeMs: 2, ctimeMs: 2 },
    ]);
    const unreadable = ['["a.md",0,1,2]', '["a.md",2,1,2,3]', '{"a.md":1}', '["a.md",0,"1",2,3]', '["a.md",0,1,2', "\xff"];
    for (const text of unreadable) {
      bridge.answers.set("vault_list", packed(text));
      const error = await fs.list("", { recursive: true }).catch((e: unknown) => e);
      expect(error, text).toBeInstanceOf(VaultError);
      expect([(error as VaultError).code, (error as VaultError).message], text).toEqual(["IO", "The folder listing could not be read"]);
    }
    bridge.answers.set("vault_list", () => new Uint8Array([0xff, 0x5b, 0x5d]));
    await expect(fs.list("", { recursive: true })).rejects.toBeInstanceOf(VaultError);
  });

  it.each([Number.NaN, Number.POSITIVE_INFINITY, -Infinity])("refuses expectation %s before sending", async (bad) => {
    const bridge = new FakeBridge();
    const fs = new ShellVaultFs(root, bridge);
    for (const act of [() => fs.writeText("a.md", "x", { expectedMtimeMs: bad }), () => fs.writeBytes("a.bin", new Uint8Array(1), { expectedMtimeMs: bad })]) {
      const error = await act().catch((e: unknown) => e);
      expect(error).toBeInstanceOf(VaultError);
      expect([(error as VaultError).code, (error as VaultError).message, (error as VaultError).path]).toEqual([
        "INVALID_PATH",
        "expectedMtimeMs must be a finite number",
        undefined,
      ]);
    }
    expect(bridge.calls).toEqual([]);
  });

  it("refuses bad paths before anything is sent and names them", async () => {
    const bridge = new FakeBridge();
    const fs = new ShellVaultFs(root, bridge);
    const attempts = [fs.readText("../etc/passwd"), fs.writeText("/abs.md", "x"), fs.stat("a/con"), fs.rename("a.md", "C:/x.md"), fs.writeBytes("a?.png", new Uint8Array())];
    const errors = (await Promise.all(attempts.map((p) => p.catch((e: unknown) => e)))) as VaultError[];
    expect(errors.map((e) => [e.code, e.path])).toEqual([
      ["OUTSIDE_VAULT", "../etc/passwd"],
      ["INVALID_PATH", "/abs.md"],
      ["INVALID_PATH", "a/con"],
      ["INVALID_PATH", "C:/x.md"],
      ["INVALID_PATH", "a?.png"],
    ]);
    expect(bridge.calls).toEqual([]);
  });

  it("sends bytes as the raw body with encoded headers", async () => {
    const bridge = new FakeBridge();
    bridge.answers.set("vault_write_bytes", () => entry);
    const fs = new ShellVaultFs(root, bridge);
    const bytes = new Uint8Array([0, 1, 254, 255]);
    await fs.writeBytes("Bilder/my pic #1 ä.png", bytes);
    await fs.writeBytes("x.bin", bytes, { expectedMtimeMs: null });
    await fs.writeBytes("x.bin", bytes, { expectedMtimeMs: 1700000000123.456 });
    await fs.writeBytesEncoded("x.bin", bytes, "gzip", { expectedMtimeMs: null });
    expect(bridge.calls[0].args).toBe(bytes);
    expect(bridge.calls[3].args).toBe(bytes);
    expect(bridge.calls.map((c) => c.options?.headers)).toEqual([
      { "x-corvane-root": root.rootId, "x-corvane-path": "Bilder%2Fmy%20pic%20%231%20%C3%A4.png", "x-corvane-expect": "any" },
      { "x-corvane-root": root.rootId, "x-corvane-path": "x.bin", "x-corvane-expect": "absent" },
      { "x-corvane-root": root.rootId, "x-corvane-path": "x.bin", "x-corvane-expect": "1700000000123.456" },
      // A compressed body is named by its header; the rest is as for a plain one.
      { "x-corvane-root": root.rootId, "x-corvane-path": "x.bin", "x-corvane-expect": "absent", "x-corvane-body-encoding": "gzip" },
    ]);
    expect(bridge.calls.every((c) => c.command === "vault_write_bytes")).toBe(true);
  });

  it("turns refusals into VaultErrors with the request path as fallback", async () => {
    const bridge = new FakeBridge();
    bridge.answers.set("vault_read_text", () => {
      throw { code: "NOT_FOUND", message: "No such file or directory" };
    });
    bridge.answers.set("vault_rename", () => {
      throw { code: "WHATEVER", message: "" };
    });
    bridge.answers.set("vault_write_bytes", () => {
      throw { code: "PERMISSION", message: "This vault is not open" };
    });
    bridge.answers.set("vault_stat", () => {
      throw "Command not allowed";
    });
    const fs = new ShellVaultFs(root, bridge);
    const read = (await fs.readText("dir\\n.md").catch((e: unknown) => e)) as VaultError;
    const moved = (await fs.rename("from.md", "to.md").catch((e: unknown) => e)) as VaultError;
    const written = (await fs.writeBytes("w.bin", new Uint8Array()).catch((e: unknown) => e)) as VaultError;
    const stat = (await fs.stat("s.md").catch((e: unknown) => e)) as VaultError;
    expect([read, moved, written, stat].map((e) => [e.code, e.message, e.path])).toEqual([
      ["NOT_FOUND", "No such file or directory", "dir/n.md"],
      ["IO", "WHATEVER", "from.md"],
      ["PERMISSION", "This vault is not open", "w.bin"],
      ["IO", "Command not allowed", "s.md"],
    ]);
  });

  it("answers stat, text and bytes in their forms", async () => {
    const bridge = new FakeBridge();
    const fs = new ShellVaultFs(root, bridge);
    bridge.answers.set("vault_stat", () => undefined);
    expect(await fs.stat("gone.md")).toBeNull();
    bridge.answers.set("vault_stat", () => entry);
    expect(await fs.stat("a.md")).toEqual(entry);
    bridge.answers.set("vault_read_text", () => "héllo");
    expect(await fs.readText("a.md")).toBe("héllo");
    bridge.answers.set("vault_read_bytes", () => new Uint8Array([1, 2]).buffer);
    expect(await fs.readBytes("a.bin")).toEqual(new Uint8Array([1, 2]));
    bridge.answers.set("vault_read_bytes", () => [3, 4]);
    expect(await fs.readBytes("a.bin")).toEqual(new Uint8Array([3, 4]));
    bridge.answers.set("vault_read_bytes", () => new DataView(new Uint8Array([9, 5, 6]).buffer, 1));
    expect(await fs.readBytes("a.bin")).toEqual(new Uint8Array([5, 6]));
  });

  it("makes media URLs under the display path", () => {
    const bridge = new FakeBridge();
    const posix = new ShellVaultFs(root, bridge);
    expect(posix.mediaUrl("img/a b.png")).toBe(bridge.convertFileSrc("/home/u/Vault/img/a b.png"));
    expect(posix.mediaUrl("")).toBeNull();
    expect(posix.mediaUrl("bad|name.png")).toBeNull();
    expect(posix.mediaUrl("../outside.png")).toBeNull();
    const windows = new ShellVaultFs({ ...root, displayPath: "C:\\Users\\u\\Vault\\" }, bridge);
    expect(windows.mediaUrl("img/a.png")).toBe(bridge.convertFileSrc("C:\\Users\\u\\Vault\\img\\a.png"));
  });
});

describe("ShellVaultFs watching", () => {
  it("starts one native watcher for many listeners and stops it with the last", async () => {
    const bridge = new FakeBridge();
    const fs = new ShellVaultFs(root, bridge);
    const offA = await fs.watch(() => {});
    const offB = await fs.watch(() => {});
    expect(bridge.commands()).toEqual(["vault_watch_start"]);
    expect(bridge.handlers.get("vault://fs")?.size).toBe(1);
    offA();
    offA();
    await settle();
    expect(bridge.commands()).toEqual(["vault_watch_start"]);
    offB();
    await settle();
    expect(bridge.commands()).toEqual(["vault_watch_start", "vault_watch_stop"]);
    expect(bridge.handlers.get("vault://fs")?.size).toBe(0);
    await fs.watch(() => {});
    expect(bridge.commands()).toEqual(["vault_watch_start", "vault_watch_stop", "vault_watch_start"]);
    expect(bridge.calls.every((c) => (c.args as { rootId: string }).rootId === root.rootId)).toBe(true);
  });

  it("a refused start keeps no listener and no subscription; the next try starts again", async () => {
    const bridge = new FakeBridge();
    let refuse = true;
    bridge.answers.set("vault_watch_start", () => {
      if (refuse) throw { code: "IO", message: "Could not watch the folder" };
      return null;
    });
    const fs = new ShellVaultFs(root, bridge);
    const error = (await fs.watch(() => {}).catch((e: unknown) => e)) as VaultError;
    expect([error.code, error.message]).toEqual(["IO", "Could not watch the folder"]);
    expect(bridge.handlers.get("vault://fs")?.size).toBe(0);
    refuse = false;
    await fs.watch(() => {});
    expect(bridge.commands()).toEqual(["vault_watch_start", "vault_watch_start"]);
    expect(bridge.handlers.get("vault://fs")?.size).toBe(1);
  });

  it("hears the changes the native side reports while the watch starts", async () => {
    const bridge = new FakeBridge();
    bridge.answers.set("vault_watch_start", () => {
      bridge.emit("vault://fs", { rootId: root.rootId, events: [{ kind: "create", path: "early.md" }] });
      return null;
    });
    const fs = new ShellVaultFs(root, bridge);
    const seen: FsChange[][] = [];
    await fs.watch((changes) => seen.push(changes));
    expect(seen).toEqual([[{ kind: "create", path: "early.md" }]]);
  });

  it("a refused listen stops the watcher it started and keeps no subscription", async () => {
    const bridge = new FakeBridge();
    const listen = bridge.listen.bind(bridge);
    bridge.listen = async () => {
      throw { code: "IO", message: "The page could not listen" };
    };
    const fs = new ShellVaultFs(root, bridge);
    const error = (await fs.watch(() => {}).catch((e: unknown) => e)) as VaultError;
    expect([error.code, error.message]).toEqual(["IO", "The page could not listen"]);
    expect(bridge.commands()).toEqual(["vault_watch_start", "vault_watch_stop"]);
    bridge.listen = listen;
    await fs.watch(() => {});
    expect(bridge.commands()).toEqual(["vault_watch_start", "vault_watch_stop", "vault_watch_start"]);
    expect(bridge.handlers.get("vault://fs")?.size).toBe(1);
  });

  it("passes on only clean changes of its own vault", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = new FakeBridge();
    const fs = new ShellVaultFs(root, bridge);
    const seen: FsChange[][] = [];
    await fs.watch(() => {
      throw new Error("listener failed");
    });
    await fs.watch((changes) => seen.push(changes));
    bridge.emit("vault://fs", { rootId: "vother", events: [{ kind: "create", path: "x.md" }] });
    bridge.emit("vault://fs", null);
    bridge.emit("vault://fs", { rootId: root.rootId });
    bridge.emit("vault://fs", { rootId: root.rootId, events: [{ kind: "chmod", path: "x" }, { kind: "create", path: 4 }, "junk"] });
    expect(seen).toEqual([]);
    bridge.emit("vault://fs", {
      rootId: root.rootId,
      events: [
        { kind: "modify", path: "a.md", oldPath: "z.md", extra: true },
        { kind: "rename", path: "b.md", oldPath: "a.md" },
        { kind: "rename", path: "c.md", oldPath: 7 },
        { kind: "delete", path: "d.md" },
      ],
    });
    expect(seen).toEqual([
      [
        { kind: "modify", path: "a.md" },
        { kind: "rename", path: "b.md", oldPath: "a.md" },
        { kind: "rename", path: "c.md" },
        { kind: "delete", path: "d.md" },
      ],
    ]);
    expect(errors).toHaveBeenCalledWith("[corvane] watch listener threw", expect.any(Error));
    errors.mockRestore();
  });

  it("close drops the subscription and releases the vault without stopping the watcher", async () => {
    const bridge = new FakeBridge();
    bridge.answers.set("vault_close", () => {
      throw { code: "PERMISSION", message: "This vault is not open" };
    });
    const fs = new ShellVaultFs(root, bridge);
    const seen: unknown[] = [];
    await fs.watch((c) => seen.push(c));
    await fs.close();
    bridge.emit("vault://fs", { rootId: root.rootId, events: [{ kind: "create", path: "x.md" }] });
    expect(seen).toEqual([]);
    expect(bridge.commands()).toEqual(["vault_watch_start", "vault_close"]);
    expect(bridge.handlers.get("vault://fs")?.size).toBe(0);
  });
});

describe("ShellVaultFs batched text reads", () => {
  it("answers every path in order, as single reads would, in batches of the native command", async () => {
    const bridge = new FakeBridge();
    const disk = new Map([
      ["a.md", "alpha"],
      ["late.md", "read alone"],
    ]);
    bridge.answers.set("vault_read_text", (args) => {
      const { paths, path } = args as { paths?: string[]; path?: string };
      if (path !== undefined) return disk.get(path);
      return paths!.map((p) => {
        if (p === "late.md") return null; // the native side's text limit was reached
        if (disk.has(p)) return { text: disk.get(p) };
        if (p.startsWith("n/")) return { text: p };
        return { error: { code: "NOT_FOUND", message: "No such file", path: p } };
      });
    });
    const fs = new ShellVaultFs(root, bridge);
    const many = Array.from({ length: 600 }, (_, i) => `n/${i}.md`);
    const results = await fs.readTexts(["a.md", "../out.md", "gone.md", "late.md", ...many]);
    expect(results.slice(0, 4)).toEqual([
      { path: "a.md", text: "alpha" },
      { path: "../out.md", error: expect.objectContaining({ code: "OUTSIDE_VAULT", path: "../out.md" }) },
      { path: "gone.md", error: expect.objectContaining({ code: "NOT_FOUND", message: "No such file", path: "gone.md" }) },
      { path: "late.md", text: "read alone" },
    ]);
    expect(results.slice(4).map((r) => ("text" in r ? r.text : r.error))).toEqual(many);
    expect(results[1] && "error" in results[1] && results[1].error).toBeInstanceOf(VaultError);
    // The refused path never left the page; 603 paths went in two batches, the unread one alone.
    const batches = bridge.calls.filter((c) => (c.args as { paths?: unknown }).paths !== undefined);
    expect(batches.map((c) => (c.args as { paths: string[] }).paths.length)).toEqual([512, 91]);
    expect(batches.every((c) => (c.args as { rootId: string }).rootId === root.rootId)).toBe(true);
    expect(bridge.calls.filter((c) => (c.args as { path?: string }).path === "late.md")).toHaveLength(1);
  });

  it("asks a batch for an undecoded answer only where the bridge offers it and every path may leave the page", async () => {
    const plain = new FakeBridge();
    expect(await new ShellVaultFs(root, plain).readTextsEncoded(["a.md"])).toBeNull();
    const bridge = new (class extends FakeBridge {
      async invokeEncoded(command: string, args: Record<string, unknown>): Promise<EncodedAnswer> {
        this.calls.push({ command, args, options: undefined });
        if ((args.paths as string[]).includes("refused.md")) throw { code: "PERMISSION", message: "This vault is not open" };
        return { body: new ArrayBuffer(3), encoding: "gzip", contentType: "application/json" };
      }
    })();
    const fs = new ShellVaultFs(root, bridge);
    expect(await fs.readTextsEncoded(["a.md", "b/c.md"])).toEqual({ body: new ArrayBuffer(3), encoding: "gzip", contentType: "application/json" });
    expect(bridge.calls).toEqual([{ command: "vault_read_text", args: { rootId: root.rootId, paths: ["a.md", "b/c.md"], packed: true }, options: undefined }]);
    // A path refused on the page, or more paths than one request takes: the caller reads them the usual way.
    expect(await fs.readTextsEncoded(["a.md", "../out.md"])).toBeNull();
    expect(await fs.readTextsEncoded(Array.from({ length: 513 }, (_, i) => `${i}.md`))).toBeNull();
    expect(bridge.calls).toHaveLength(1);
    await expect(fs.readTextsEncoded(["refused.md"])).rejects.toMatchObject({ code: "PERMISSION", message: "This vault is not open" });
    await expect(fs.readTextsEncoded(["refused.md"])).rejects.toBeInstanceOf(VaultError);
  });

  it("asks a file's bytes undecoded only where the bridge offers it, refusals as a read's", async () => {
    expect(await new ShellVaultFs(root, new FakeBridge()).readBytesEncoded(".corvane/index-cache.json")).toBeNull();
    const bridge = new (class extends FakeBridge {
      async invokeEncoded(command: string, args: Record<string, unknown>, onBytes?: AnswerBytesListener): Promise<EncodedAnswer> {
        this.calls.push({ command, args, options: undefined });
        if (args.path === "gone.md") throw { code: "NOT_FOUND", message: "File not found: gone.md", path: "gone.md" };
        onBytes?.(new Uint8Array(5), "gzip");
        return { body: new ArrayBuffer(5), encoding: "gzip", contentType: "application/octet-stream" };
      }
    })();
    const fs = new ShellVaultFs(root, bridge);
    expect(await fs.readBytesEncoded(".corvane/index-cache.json")).toEqual({ body: new ArrayBuffer(5), encoding: "gzip", contentType: "application/octet-stream" });
    expect(bridge.calls).toEqual([{ command: "vault_read_bytes", args: { rootId: root.rootId, path: ".corvane/index-cache.json" }, options: undefined }]);
    // A listener to the bytes as they arrive is handed on to the bridge.
    const heard: number[] = [];
    await fs.readBytesEncoded(".corvane/index-cache.json", (chunk) => heard.push(chunk.length));
    expect(heard).toEqual([5]);
    await expect(fs.readBytesEncoded("gone.md")).rejects.toMatchObject({ code: "NOT_FOUND", path: "gone.md" });
    await expect(fs.readBytesEncoded("gone.md")).rejects.toBeInstanceOf(VaultError);
    // A path refused on the page never leaves it.
    await expect(fs.readBytesEncoded("../out.md")).rejects.toBeInstanceOf(VaultError);
    expect(bridge.calls).toHaveLength(4);
  });

  it("gives every path of a refused batch the refusal", async () => {
    const bridge = new FakeBridge();
    bridge.invoke = async () => {
      throw { code: "PERMISSION", message: "This vault is not open" };
    };
    const results = await new ShellVaultFs(root, bridge).readTexts(["a.md", "b.md"]);
    expect(results).toEqual([
      { path: "a.md", error: expect.objectContaining({ code: "PERMISSION", message: "This vault is not open" }) },
      { path: "b.md", error: expect.objectContaining({ code: "PERMISSION", message: "This vault is not open" }) },
    ]);
  });
});
