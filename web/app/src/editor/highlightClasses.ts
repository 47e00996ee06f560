import { syntaxHighlighting } from "@codemirror/language";
import { tagHighlighter, tags } from "@lezer/highlight";
import { crBlockId, crFootnote, crFrontmatter, crHighlight, crMath, crTag } from "./syntax";

/** Highlight classes of the Markdown source and of code in fenced blocks (the `cm-hl-` family). */
export const editorHighlighter = tagHighlighter([
  { tag: tags.heading, class: "cm-hl-h" },
  { tag: tags.heading1, class: "cm-hl-h cm-hl-h1" },
  { tag: tags.heading2, class: "cm-hl-h cm-hl-h2" },
  { tag: tags.heading3, class: "cm-hl-h cm-hl-h3" },
  { tag: tags.heading4, class: "cm-hl-h cm-hl-h4" },
  { tag: tags.heading5, class: "cm-hl-h cm-hl-h5" },
  { tag: tags.heading6, class: "cm-hl-h cm-hl-h6" },
  { tag: tags.strong, class: "cm-hl-strong" },
  { tag: tags.emphasis, class: "cm-hl-em" },
  { tag: tags.strikethrough, class: "cm-hl-strike" },
  { tag: tags.link, class: "cm-hl-link" },
  { tag: tags.url, class: "cm-hl-url" },
  { tag: tags.monospace, class: "cm-hl-mono" },
  { tag: tags.quote, class: "cm-hl-quote" },
  { tag: [tags.processingInstruction, tags.contentSeparator], class: "cm-hl-mark" },
  { tag: tags.list, class: "cm-hl-list" },
  { tag: tags.meta, class: "cm-hl-meta" },
  { tag: crHighlight, class: "cm-hl-highlight" },
  { tag: crTag, class: "cm-hl-tag" },
  { tag: crMath, class: "cm-hl-math" },
  { tag: crBlockId, class: "cm-hl-blockid" },
  { tag: crFrontmatter, class: "cm-hl-frontmatter" },
  { tag: crFootnote, class: "cm-hl-footnote" },
  { tag: tags.comment, class: "cm-hl-comment" },
  { tag: tags.keyword, class: "cm-hl-keyword" },
  { tag: [tags.string, tags.regexp], class: "cm-hl-string" },
  { tag: [tags.number, tags.bool, tags.null, tags.atom], class: "cm-hl-number" },
  { tag: [tags.function(tags.variableName), tags.function(tags.propertyName), tags.labelName], class: "cm-hl-function" },
  { tag: [tags.typeName, tags.className, tags.namespace], class: "cm-hl-type" },
  { tag: [tags.propertyName, tags.attributeName], class: "cm-hl-prop" },
  { tag: [tags.tagName, tags.angleBracket], class: "cm-hl-tagname" },
  { tag: [tags.operator, tags.punctuation, tags.separator, tags.bracket], class: "cm-hl-punct" },
  { tag: tags.invalid, class: "cm-hl-invalid" },
]);

/** The editor extension that applies `editorHighlighter`. */
export const editorHighlighting = syntaxHighlighting(editorHighlighter);
