import { readFileSync } from "node:fs";
import { describe, expect, it, vi } from "vitest";
import { SHELL_BRIDGE_GLOBAL, VaultError, validateExternalLink, type IpcBridge } from "@corvane/shared-types";
import { externalOpener, openExternalWithNotice, openLinkTarget, type LinkOpeningContext } from "../src/reading/index";

// The same table drives the native command's tests: both sides apply one rule.
const table = JSON.parse(
  readFileSync(new URL("../../../tests/open_external/link_rule_cases.json", import.meta.url), "utf8"),
) as { cases: Array<{ url: string; error: string | null }> };

describe("the link rule on the page", () => {
  it.each(table.cases.map((entry) => [JSON.stringify(entry.url).slice(0, 60), entry]))("%s", (_name, entry) => {
    if (entry.error === null) {
      expect(validateExternalLink(entry.url)).toBe(entry.url);
    } else {
      expect(() => validateExternalLink(entry.url)).toThrow(entry.error);
      try {
        validateExternalLink(entry.url);
      } catch (error) {
        expect((error as VaultError).code).toBe("INVALID_PATH");
      }
    }
  });
});

describe("opening outside links with a notice", () => {
  it("warns with the error's text and never raises", async () => {
    const notices = { show: vi.fn() };
    await openExternalWithNotice("javascript:alert(1)", notices);
    expect(notices.show).toHaveBeenCalledWith("Could not open this link: Only https and mailto links can be opened", { kind: "warning" });
    await externalOpener({ notices })("https://a b");
    expect(notices.show).toHaveBeenLastCalledWith(
      "Could not open this link: Links must not contain whitespace or control characters",
      { kind: "warning" },
    );
  });

  it("inside the shell, asks the native command and shows its refusal", async () => {
    const notices = { show: vi.fn() };
    const invoke = vi.fn(() => Promise.reject({ code: "IO", message: "Could not open the link: no handler" }));
    const bridge = { invoke, listen: vi.fn() } as unknown as IpcBridge;
    const global = globalThis as Record<string, unknown>;
    global[SHELL_BRIDGE_GLOBAL] = { invoke, listen: vi.fn(), convertFileSrc: (path: string) => path };
    try {
      await openExternalWithNotice("https://example.com/$(id);`x`", notices, bridge);
    } finally {
      delete global[SHELL_BRIDGE_GLOBAL];
    }
    expect(invoke).toHaveBeenCalledWith("open_external", { url: "https://example.com/$(id);`x`" });
    expect(notices.show).toHaveBeenCalledWith("Could not open this link: Could not open the link: no handler", { kind: "warning" });
  });
});

function linkContext(files: Record<string, string>, createNote?: LinkOpeningContext["vault"]["createNote"]) {
  const openFile = vi.fn();
  const notices = { show: vi.fn() };
  const context: LinkOpeningContext = {
    vault: {
      resolveLink: (_from, target) =>
        files[target] !== undefined
          ? { path: files[target], exists: true, category: "note" }
          : { path: null, exists: false, category: "note", createPath: target === "NoCreate" ? null : `Inbox/${target}.md` },
      getResourceUrl: () => "",
      readNote: () => Promise.resolve({ content: "" }),
      createNote: createNote ?? vi.fn(async ({ folder, name }) => ({ path: `${folder}/${name}.md` })),
    },
    workspace: { openFile },
    notices,
  };
  return { context, openFile, notices };
}

describe("openLinkTarget", () => {
  it("opens an existing note where asked, scrolled to the heading or block", async () => {
    const { context, openFile } = linkContext({ Plan: "Work/Plan.md" });
    await openLinkTarget(context, "a.md", { target: "Plan", subpath: { heading: "Goals" } }, { newTab: true, split: true });
    expect(openFile).toHaveBeenCalledWith("Work/Plan.md", { newTab: true, split: "right", heading: "Goals" });
    await openLinkTarget(context, "a.md", { target: "Plan", subpath: { block: "b1" } });
    expect(openFile).toHaveBeenLastCalledWith("Work/Plan.md", { block: "b1" });
  });

  it("creates a missing note at its creation path and opens it", async () => {
    const { context, openFile } = linkContext({});
    await openLinkTarget(context, "a.md", { target: "Fresh" });
    expect(context.vault.createNote).toHaveBeenCalledWith({ folder: "Inbox", name: "Fresh" });
    expect(openFile).toHaveBeenCalledWith("Inbox/Fresh.md", {});
  });

  it("turns every failure into a notice", async () => {
    const failing = linkContext({}, () => Promise.reject(new VaultError("EXISTS", "File already exists: Inbox/Fresh.md")));
    await openLinkTarget(failing.context, "a.md", { target: "Fresh" });
    expect(failing.notices.show).toHaveBeenCalledWith('Could not create "Fresh": File already exists: Inbox/Fresh.md', { kind: "error" });
    const { context, notices } = linkContext({});
    await openLinkTarget(context, "a.md", { target: "NoCreate" });
    expect(notices.show).toHaveBeenCalledWith('Could not open "NoCreate"', { kind: "warning" });
    context.vault.resolveLink = () => {
      throw new Error("index broken");
    };
    await expect(openLinkTarget(context, "a.md", { target: "X" })).resolves.toBeUndefined();
  });
});
