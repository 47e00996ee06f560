import { extractSection, setRenderedHtml } from "@corvane/core";
import { renderMarkdown, type RenderLink } from "@corvane/markdown";
import { Icon } from "@corvane/ui";
import { memo, useContext, useEffect, useRef, useState, type MouseEvent } from "react";
import { CardEnvironmentContext, type CardEnvironment } from "./cardEnvironment";
import { cardRenderText, toggleTaskInText } from "./cardText";
import { displayHost, normalizeCanvasLink } from "./linkCards";

/** Renders card or note text: line breaks kept, internal links resolved from `from`, nothing the sanitiser refuses. */
function renderCardHtml(env: CardEnvironment, text: string, from: string, note: boolean): string {
  return renderMarkdown(cardRenderText(text), {
    breaks: true,
    stripFrontmatter: note,
    disableTaskCheckboxes: note,
    resolveLink: (link: RenderLink) => {
      if (link.external || (link.target === "" && link.subpath)) return { exists: true };
      return { exists: env.vault.resolveLink(from, link.target, link.subpath).exists };
    },
  });
}

/** Puts vault images in place of their pending embeds, while the element is still in the page. */
function fillImageEmbeds(env: CardEnvironment, root: HTMLElement, from: string): void {
  for (const placeholder of Array.from(root.querySelectorAll<HTMLElement>(".cr-embed-pending[data-embed='image']"))) {
    const href = placeholder.getAttribute("data-href") ?? "";
    const [target] = href.split("#");
    const resolved = env.vault.resolveLink(from, target ?? "", undefined);
    if (!resolved.exists || resolved.path === null || resolved.category !== "image") continue;
    void env.vault.getResourceUrl(resolved.path).then((url) => {
      if (!placeholder.isConnected) return;
      const image = document.createElement("img");
      image.className = "cr-embed cr-embed-image";
      image.loading = "lazy";
      image.alt = placeholder.textContent || target || "";
      image.src = url;
      image.setAttribute("data-href", href);
      placeholder.replaceWith(image);
    }, () => undefined);
  }
}

/** Follows a click on a task box or a link inside rendered card text. */
function clickInRendered(env: CardEnvironment, event: MouseEvent, from: string, onToggle: ((line: number) => void) | null): void {
  const target = event.target instanceof Element ? event.target : null;
  if (target === null) return;
  const box = target.closest("input.cr-task-checkbox");
  if (box !== null) {
    const line = Number(box.getAttribute("data-line"));
    if (onToggle === null || !Number.isInteger(line)) {
      event.preventDefault();
      return;
    }
    event.preventDefault();
    onToggle(line);
    return;
  }
  const link = target.closest("a.cr-link");
  if (link === null) return;
  event.preventDefault();
  event.stopPropagation();
  if (link.classList.contains("cr-link-external")) {
    env.openLink(link.getAttribute("href") ?? "");
    return;
  }
  const href = link.getAttribute("data-href") ?? "";
  const hash = href.indexOf("#");
  const path = hash < 0 ? href : href.slice(0, hash);
  const rest = hash < 0 ? "" : href.slice(hash + 1);
  const where = rest.startsWith("^") ? { block: rest.slice(1) } : rest !== "" ? { heading: rest } : {};
  const newTab = event.ctrlKey || event.metaKey;
  const resolved = env.vault.resolveLink(from, path, undefined);
  if (resolved.exists && resolved.path !== null) env.openFile(resolved.path, { ...where, ...(newTab ? { newTab } : {}) });
  else if (resolved.createPath) env.openFile(resolved.createPath, newTab ? { newTab } : {});
}

/** A text card's rendered Markdown; a click on a task box stores the ticked text. */
export const TextCardBody = memo(function TextCardBody({ id, text, from, readOnly }: { id: string; text: string; from: string; readOnly: boolean }) {
  const env = useContext(CardEnvironmentContext)!;
  const ref = useRef<HTMLDivElement | null>(null);
  const near = useNear(ref);
  useEffect(() => {
    const element = ref.current;
    if (element === null || !near) return;
    setRenderedHtml(element, renderCardHtml(env, text, from, false));
    fillImageEmbeds(env, element, from);
  }, [env, text, from, near]);
  const toggle = readOnly ? null : (line: number) => {
    const current = env.controller.doc.getNode(id)?.text ?? "";
    const next = toggleTaskInText(current, line);
    if (next !== current) env.controller.setText(id, next);
  };
  // The rendered element stays in the page while the card is empty, so the text that comes back (by undo,
  // or from disk) is rendered into the element that is watched for coming near.
  const empty = text.trim() === "";
  return (
    <>
      {empty ? <div className="cv-md cv-md--empty">Empty card. Double-click to write.</div> : null}
      <div ref={ref} className="cv-md cv-scroll" hidden={empty} onClick={(event) => clickInRendered(env, event, from, toggle)} />
    </>
  );
});

/** A note's text (or one heading's section of it) on a file card, read when the card comes near. */
export function NotePreview({ path, subpath }: { path: string; subpath: string | undefined }) {
  const env = useContext(CardEnvironmentContext)!;
  const ref = useRef<HTMLDivElement | null>(null);
  const near = useNear(ref);
  const version = useIndexVersion(path);
  const [text, setText] = useState<{ text: string } | "failed" | null>(null);
  useEffect(() => {
    if (!near) return;
    let current = true;
    env.vault.readNote(path).then(
      ({ content }) => {
        if (current) setText({ text: content });
      },
      () => {
        if (current) setText("failed");
      },
    );
    return () => {
      current = false;
    };
  }, [env, path, near, version]);
  useEffect(() => {
    const element = ref.current;
    if (element === null || text === null || text === "failed") return;
    let shown = text.text;
    if (subpath !== undefined && subpath.startsWith("#") && !subpath.startsWith("#^")) {
      const section = extractSection(shown, { heading: subpath.slice(1) }, path);
      if (section.found) shown = section.text;
    }
    setRenderedHtml(element, renderCardHtml(env, shown, path, true));
    fillImageEmbeds(env, element, path);
  }, [env, text, subpath, path]);
  if (text === "failed") return <div className="cv-note-error">This note could not be read.</div>;
  return <div ref={ref} className="cv-md cv-scroll" onClick={(event) => clickInRendered(env, event, path, null)} />;
}

/** True once the element came within reach of the visible area; stays true. */
export function useNear(ref: { current: Element | null }): boolean {
  const env = useContext(CardEnvironmentContext)!;
  const [near, setNear] = useState(false);
  useEffect(() => {
    if (near || ref.current === null) return;
    return env.watchNear(ref.current, () => setNear(true));
  }, [env, near, ref]);
  return near;
}

/** Counts the index updates that list `path`. */
export function useIndexVersion(path: string): number {
  const env = useContext(CardEnvironmentContext)!;
  const [version, setVersion] = useState(0);
  useEffect(() => env.vault.events.on("index-updated", ({ changed }) => {
    if (changed.includes(path)) setVersion((value) => value + 1);
  }), [env, path]);
  return version;
}

/** A link card's host, address and open button. */
export function LinkCardBody({ url }: { url: string }) {
  const env = useContext(CardEnvironmentContext)!;
  const normalized = normalizeCanvasLink(url);
  return (
    <div className="cv-link">
      <div className="cv-link__host">
        <Icon name="link" size={16} />
        <span>{displayHost(url)}</span>
      </div>
      <div className="cv-link__url cv-scroll">{url}</div>
      <button
        type="button"
        className="cv-link__open"
        data-cv-ui=""
        disabled={normalized === null}
        title={normalized === null ? "Only https and mailto links can be opened" : "Open in your browser"}
        onClick={() => env.openLink(url)}
      >
        {normalized === null ? "Unsupported link" : "Open in browser"}
      </button>
    </div>
  );
}
