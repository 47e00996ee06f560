// Answers from the index that need more than one store call: the switcher's
// candidate lists, the quick switcher, link resolution as typed, and a note's
// outgoing links.
import { parseLinkSubpath, type LinkSubpath } from "@corvane/markdown";
import type { EngineCore } from "./engineCore";
import type { OutgoingLink, QuickSwitchOptions } from "./engineOptions";
import type { ResolvedLink } from "./indexStore";
import { SwitchRanker, suggestionOf, switchCandidateOf, type LinkSuggestion, type SwitchCandidate } from "./quickSwitch";
import { handOut } from "./readOnly";

const DEFAULT_SWITCH_LIMIT = 30;

/** Each record's switcher candidate, kept while the record is the file's: a changed index makes new lists of mostly the same files. */
const candidateByRecord = new WeakMap<object, SwitchCandidate>();

/** The ranker of the switcher's candidates (notes and canvases, or every file), rebuilt only when the index changed. */
export function switchRanker(core: EngineCore, includeAttachments: boolean): SwitchRanker {
  const version = core.store.version;
  if (!core.switchCache || core.switchCache.version !== version) {
    const all: SwitchCandidate[] = [];
    const notes: SwitchCandidate[] = [];
    for (const file of core.store.files.values()) {
      let candidate = candidateByRecord.get(file);
      if (candidate === undefined) {
        candidate = switchCandidateOf(file);
        candidateByRecord.set(file, candidate);
      }
      all.push(candidate);
      if (file.category === "note" || file.category === "canvas") notes.push(candidate);
    }
    const previous = core.switchCache;
    core.switchCache = {
      version,
      notes: SwitchRanker.following(previous?.notes ?? null, handOut(notes)),
      all: SwitchRanker.following(previous?.all ?? null, handOut(all)),
    };
  }
  return includeAttachments ? core.switchCache.all : core.switchCache.notes;
}

/** The switcher's candidates, rebuilt only when the index changed. */
export function switchCandidates(core: EngineCore, includeAttachments: boolean): readonly SwitchCandidate[] {
  return switchRanker(core, includeAttachments).candidates;
}

/** The quick switcher's entries for typed text. */
export function quickSwitch(core: EngineCore, query: string, options: QuickSwitchOptions): LinkSuggestion[] {
  const limit = Math.max(1, Math.floor(options.limit ?? DEFAULT_SWITCH_LIMIT));
  const ranked = switchRanker(core, options.includeAttachments === true).rank(query, options.recents ?? [], limit);
  return ranked.map((entry) => {
    const { candidate } = entry;
    const insertText = candidate.isNote ? candidate.path.slice(0, candidate.path.length - candidate.name.length) + candidate.stem : candidate.path;
    return suggestionOf(entry, insertText);
  });
}

/** Where a link typed in `fromPath` leads: wikilink rules first, relative paths as Markdown. */
export function resolveLink(core: EngineCore, fromPath: string, target: string, subpath?: LinkSubpath | string): ResolvedLink {
  const sub = typeof subpath === "string" ? parseLinkSubpath(subpath.replace(/^#/, "")) : subpath;
  const markdownStyle = target.startsWith("./") || target.startsWith("../") || target.startsWith("/");
  const first = core.store.resolveTarget(fromPath, target, markdownStyle ? "markdown" : "wikilink", sub);
  if (!markdownStyle && !first.exists) {
    const asPath = core.store.resolveTarget(fromPath, target, "markdown", sub);
    if (asPath.exists) return asPath;
  }
  return first;
}

/** Every link of a note with its resolution; empty for anything but an indexed note. */
export function outgoingLinks(core: EngineCore, path: string): OutgoingLink[] {
  const note = core.store.notes.get(path);
  if (!note) return [];
  return note.record.links.map((link) => ({
    link,
    resolved: link.external
      ? { path: null, exists: false, category: null }
      : core.store.resolveTarget(path, link.target, link.kind === "markdown" ? "markdown" : "wikilink", link.subpath),
  }));
}
