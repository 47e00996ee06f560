// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { renderMarkdown } from "@corvane/markdown";
import {
  EMBED_MESSAGES,
  attachReadingHandlers,
  decorateRenderedHtml,
  mountNoteEmbed,
  scrollToAnchor,
  setRenderedHtml,
  type ReadingHandlers,
} from "../src/reading/index";
import { FakeVault } from "./reading-fakeVault";

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

function mount(markdown: string): HTMLElement {
  const root = document.createElement("div");
  setRenderedHtml(root, renderMarkdown(markdown));
  document.body.appendChild(root);
  return root;
}

function handlers(): ReadingHandlers & Record<string, ReturnType<typeof vi.fn>> {
  return {
    openLink: vi.fn(),
    openExternal: vi.fn(),
    toggleTask: vi.fn(),
    copyHeadingLink: vi.fn(),
    showHover: vi.fn(),
    hideHover: vi.fn(),
  };
}

const click = (element: Element, init: MouseEventInit = {}) =>
  element.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ...init }));

describe("setRenderedHtml and decorations", () => {
  it("sanitises whatever it is given", () => {
    const root = document.createElement("div");
    setRenderedHtml(root, '<p onclick="x">a<script>alert(1)</script><img src=x onerror=alert(1)></p>');
    expect(root.innerHTML).toBe('<p>a<img src="x"></p>');
  });

  it("adds icons, copy buttons, heading anchors and checked PDF frames", () => {
    const root = document.createElement("div");
    setRenderedHtml(
      root,
      renderMarkdown("# Head\n\n> [!bug]- B\n> x\n\n:::toggle\ny\n:::\n\n```\ncode\n```") +
        '<div class="cr-embed cr-embed-pdf" data-src="asset://localhost/a.pdf" data-subpath="Part 2"></div>' +
        '<div class="cr-embed cr-embed-pdf" data-src="javascript:alert(1)"></div>',
    );
    decorateRenderedHtml(root, { headingAnchors: true });
    decorateRenderedHtml(root, { headingAnchors: true });
    expect(root.querySelectorAll(".cr-callout-icon svg.cm-cr-glyph")).toHaveLength(1);
    expect(root.querySelector(".cr-callout-icon svg")!.getAttribute("width")).toBe("18");
    expect(root.querySelectorAll(".cr-callout-fold svg, .cr-collapsible-chevron svg")).toHaveLength(2);
    expect(root.querySelectorAll("pre .cr-copy")).toHaveLength(1);
    expect(root.querySelector(".cr-copy")!.getAttribute("aria-label")).toBe("Copy code");
    expect(root.querySelectorAll("h1 .cr-heading-anchor")).toHaveLength(1);
    const frames = root.querySelectorAll("iframe");
    expect(frames).toHaveLength(1);
    expect(frames[0].getAttribute("src")).toBe("asset://localhost/a.pdf#page=Part%202");
    expect(frames[0].title).toBe("PDF");
  });

  it.each([
    ["asset://localhost/a.pdf", true],
    ["blob:https://app/1", true],
    ["//evil.example/page.html", false],
    ["evil.example/page.html", false],
    ["a.pdf", false],
    ["javascript:alert(1)", false],
  ])("frames the PDF source %j only when its scheme is one the renderer writes: %s", (source, framed) => {
    const root = document.createElement("div");
    root.innerHTML = `<div class="cr-embed cr-embed-pdf" data-src="${source}"></div>`;
    decorateRenderedHtml(root);
    expect(root.querySelector("iframe")?.getAttribute("src") ?? null).toBe(framed ? source : null);
  });

  it("copies code and flashes the button", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const root = mount("```\nlet x\n```");
    decorateRenderedHtml(root);
    const button = root.querySelector(".cr-copy")!;
    click(button);
    await vi.advanceTimersByTimeAsync(0);
    expect(writeText).toHaveBeenCalledWith("let x\n");
    expect(button.classList.contains("is-copied")).toBe(true);
    await vi.advanceTimersByTimeAsync(1200);
    expect(button.classList.contains("is-copied")).toBe(false);
  });
});

describe("scrollToAnchor", () => {
  it("finds ids with ^ and Unicode exactly and flashes them for a while", () => {
    vi.useFakeTimers();
    const root = mount("# Café & Co\n\npara ^b-1\n\n# 日本語 見出し");
    const scrolled: string[] = [];
    HTMLElement.prototype.scrollIntoView = function (this: HTMLElement) {
      scrolled.push(this.id);
    };
    scrollToAnchor(root, "^b-1");
    scrollToAnchor(root, "café--co");
    scrollToAnchor(root, "日本語-見出し");
    scrollToAnchor(root, "CAFÉ--CO");
    scrollToAnchor(root, "\"]) , *");
    expect(scrolled).toEqual(["^b-1", "café--co", "日本語-見出し"]);
    const paragraph = root.querySelector("p")!;
    expect(paragraph.classList.contains("cr-flash")).toBe(true);
    vi.advanceTimersByTime(1399);
    expect(paragraph.classList.contains("cr-flash")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(paragraph.classList.contains("cr-flash")).toBe(false);
  });
});

describe("attachReadingHandlers", () => {
  it("routes internal, same-note, outside and footnote links", () => {
    const root = mount("# Goal\n\n[[Other#Part]] [[#Goal]] [site](https://e.org) x[^1]\n\n[^1]: f");
    const h = handlers();
    HTMLElement.prototype.scrollIntoView = vi.fn();
    const detach = attachReadingHandlers(root, h);
    const [other, goal, site, footnote] = Array.from(root.querySelectorAll("a"));
    click(other, { ctrlKey: true, altKey: true });
    expect(h.openLink).toHaveBeenCalledWith({ target: "Other", subpath: { heading: "Part" } }, { newTab: true, split: true });
    click(goal);
    expect(h.openLink).toHaveBeenCalledTimes(1);
    expect(root.querySelector("h1")!.classList.contains("cr-flash")).toBe(true);
    expect(click(site)).toBe(false);
    expect(h.openExternal).toHaveBeenCalledWith("https://e.org");
    expect(click(footnote)).toBe(false);
    expect(root.querySelector("#fn1")!.classList.contains("cr-flash")).toBe(true);
    other.dispatchEvent(new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    expect(h.openLink).toHaveBeenLastCalledWith({ target: "Other", subpath: { heading: "Part" } }, { newTab: true, split: false });
    other.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, key: "Enter" }));
    expect(h.openLink).toHaveBeenCalledTimes(3);
    detach();
    click(other);
    expect(h.openLink).toHaveBeenCalledTimes(3);
  });

  it("toggles tasks by their line and ignores a tampered line", () => {
    const root = mount("a\n\n- [ ] one\n- [x] two");
    const h = handlers();
    attachReadingHandlers(root, h);
    const [one, two] = Array.from(root.querySelectorAll("input")) as HTMLInputElement[];
    one.checked = true;
    one.dispatchEvent(new Event("change", { bubbles: true }));
    expect(h.toggleTask).toHaveBeenCalledWith(2, true);
    two.setAttribute("data-line", "3; alert(1)");
    two.dispatchEvent(new Event("change", { bubbles: true }));
    expect(h.toggleTask).toHaveBeenCalledTimes(1);
  });

  it("copies heading links, shows hovers for resolved links only and loads web embeds", () => {
    const root = mount("## Deep *dive*\n\n[[Known]] [[Missing]]\n\n:::embed https://vimeo.com/5\n:::");
    root.querySelectorAll("a")[1].classList.add("cr-link-unresolved");
    decorateRenderedHtml(root, { headingAnchors: true });
    const h = handlers();
    attachReadingHandlers(root, h);
    click(root.querySelector(".cr-heading-anchor svg")!);
    expect(h.copyHeadingLink).toHaveBeenCalledWith("Deep dive");
    const [known, missing] = Array.from(root.querySelectorAll("a.cr-link-internal"));
    missing.dispatchEvent(new Event("pointerover", { bubbles: true }));
    known.dispatchEvent(new Event("pointerover", { bubbles: true }));
    expect(h.showHover).toHaveBeenCalledTimes(1);
    expect(h.showHover).toHaveBeenCalledWith(known, { target: "Known" });
    known.dispatchEvent(new Event("pointerout", { bubbles: true }));
    expect(h.hideHover).toHaveBeenCalled();
    expect(click(root.querySelector(".cr-web-embed-load")!)).toBe(false);
    expect(root.querySelector("iframe.cr-web-embed-iframe")!.getAttribute("src")).toBe("https://player.vimeo.com/video/5?dnt=1");
  });
});

describe("mountNoteEmbed", () => {
  it("shows the note, reloads it after a change and stops when disposed", async () => {
    vi.useFakeTimers();
    const vault = new FakeVault({ "Card.md": "---\ntitle: x\n---\n# Card\nfirst\nsecond\nthird", "Host.canvas": "{}" });
    const host = document.createElement("div");
    const h = handlers();
    const dispose = mountNoteEmbed(host, { vault, from: "Host.canvas", target: "Card", depth: 0, ancestors: [], handlers: h, maxLines: 2 });
    await vi.advanceTimersByTimeAsync(0);
    expect(host.className).toBe("cr-embed-note-view");
    expect(host.querySelector(".cr-embed-title a")!.textContent).toBe("Card");
    const content = host.querySelector(".cr-embed-content.cr-reading")!;
    expect(content.textContent).toContain("first");
    expect(content.textContent).not.toContain("second");
    expect(content.textContent).toContain("…");
    expect(content.querySelector("h1")!.id).toMatch(/^n\d+-card$/);
    expect(content.querySelector(".cr-heading-anchor")).toBeNull();

    await vault.write("Card.md", "# Card\nchanged");
    await vi.advanceTimersByTimeAsync(249);
    expect(content.textContent).toContain("first");
    await vi.advanceTimersByTimeAsync(1);
    expect(content.textContent).toContain("changed");

    click(host.querySelector(".cr-embed-title a")!);
    expect(h.openLink).toHaveBeenCalledWith({ target: "Card" }, { newTab: false, split: false });
    dispose();
    await vault.write("Card.md", "# Card\nafter dispose");
    await vi.advanceTimersByTimeAsync(500);
    expect(content.textContent).toContain("changed");
  });

  it("reports a missing target, a cycle, depth and a load failure", async () => {
    const vault = new FakeVault({ "A.md": "a", "B.md": "b" });
    const texts: string[] = [];
    const show = async (options: Partial<Parameters<typeof mountNoteEmbed>[1]>) => {
      const host = document.createElement("div");
      mountNoteEmbed(host, { vault, from: "A.md", target: "B", depth: 0, ancestors: [], handlers: handlers(), ...options });
      await new Promise((resolve) => setTimeout(resolve, 0));
      texts.push(host.querySelector(".cr-embed-content")!.textContent!);
    };
    await show({ target: "Nope" });
    await show({ target: "A" });
    await show({ ancestors: ["B.md"] });
    await show({ depth: 3 });
    await show({ subpath: { heading: "Nope" } });
    vault.readNote = () => Promise.reject(new Error("disk"));
    await show({});
    expect(texts).toEqual([
      EMBED_MESSAGES.notFound("Nope"),
      EMBED_MESSAGES.circular,
      EMBED_MESSAGES.circular,
      EMBED_MESSAGES.tooDeep,
      EMBED_MESSAGES.sectionMissing,
      EMBED_MESSAGES.loadFailed,
    ]);
  });
});
