import { startCompletion } from "@codemirror/autocomplete";
import { indentLess, indentMore, redo, undo } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { DropdownMenu, IconButton, type IconName, type MenuEntry } from "@corvane/ui";
import { useEffect, useState, type PointerEvent, type MouseEvent } from "react";
import { BLOCK_TEMPLATES, insertBlockTemplate } from "../completions";
import { insertMarkdownLink, insertWikilink, setHeading, toggleBulletList, toggleInline, toggleTaskList } from "../editor";
import { leaveFrontmatter, typeCommandSlash } from "./toolbarEdits";
import "./mobileToolbar.css";

/** Props of `MobileToolbar`. */
export interface MobileToolbarProps {
  readonly view: EditorView;
  /** Opens the pane's file picker. */
  readonly onAttach: () => void;
}

type ViewAction = (view: EditorView) => unknown;

/** The block templates of the "Insert block" menu, in its order. */
const BLOCK_MENU = ["toggle", "callout", "embed", "table", "code", "math", "divider"] as const;
const HEADING_LEVELS = [1, 2, 3, 4, 5, 6];

/** Presses on the toolbar never move the focus out of the editor. */
const keepFocus = (event: PointerEvent | MouseEvent) => event.preventDefault();

interface ToolbarButton {
  readonly label: string;
  readonly icon: IconName;
  readonly run?: ViewAction;
  readonly menu?: readonly { readonly label: string; readonly run: ViewAction }[];
  /** Works where the selection is, frontmatter or not (undo and redo). */
  readonly inPlace?: boolean;
}

function blockMenu(): { label: string; run: ViewAction }[] {
  return BLOCK_MENU.map((id) => {
    const template = BLOCK_TEMPLATES.find((candidate) => candidate.id === id);
    if (template === undefined) throw new Error(`No block template "${id}"`);
    return { label: template.label, run: (view: EditorView) => insertBlockTemplate(view, template) };
  });
}

const BUTTONS: readonly ToolbarButton[] = [
  {
    label: "Insert command",
    icon: "command",
    run: (view) => {
      view.dispatch(typeCommandSlash(view.state));
      startCompletion(view);
    },
  },
  { label: "Insert block", icon: "plus", menu: blockMenu() },
  { label: "Bold", icon: "bold", run: toggleInline("**") },
  { label: "Italic", icon: "italic", run: toggleInline("*") },
  {
    label: "Heading",
    icon: "heading",
    menu: [...HEADING_LEVELS.map((level) => ({ label: `Heading ${level}`, run: setHeading(level) })), { label: "Paragraph", run: setHeading(0) }],
  },
  { label: "Bulleted list", icon: "list", run: toggleBulletList },
  { label: "Task list", icon: "checkbox", run: toggleTaskList },
  {
    label: "Link to a note",
    icon: "outgoing-link",
    run: (view) => {
      insertWikilink(view);
      startCompletion(view);
    },
  },
  { label: "Insert link", icon: "link", run: insertMarkdownLink },
  { label: "Undo", icon: "undo", run: undo, inPlace: true },
  { label: "Redo", icon: "redo", run: redo, inPlace: true },
  { label: "Outdent", icon: "chevron-left", run: indentLess },
  { label: "Indent", icon: "chevron-right", run: indentMore },
];

/**
 * The formatting toolbar of the mobile layout, under the note while its
 * editor has the focus (or one of the toolbar's menus is open). Its buttons
 * act on the editor without taking the focus from it; every action but undo
 * and redo first moves a selection out of the frontmatter.
 */
export function MobileToolbar({ view, onAttach }: MobileToolbarProps) {
  const [focused, setFocused] = useState(() => view.hasFocus);
  const [menuOpen, setMenuOpen] = useState(false);

  useEffect(() => {
    const content = view.contentDOM;
    const onFocus = () => setFocused(true);
    const onBlur = () => setFocused(false);
    content.addEventListener("focus", onFocus);
    content.addEventListener("blur", onBlur);
    setFocused(view.hasFocus);
    return () => {
      content.removeEventListener("focus", onFocus);
      content.removeEventListener("blur", onBlur);
    };
  }, [view]);

  if (!focused && !menuOpen) return null;

  const perform = (run: ViewAction, inPlace = false) => {
    if (!inPlace) {
      const moved = leaveFrontmatter(view.state);
      if (moved !== null) view.dispatch(moved);
    }
    run(view);
    view.focus();
  };

  const button = (entry: ToolbarButton) => (
    <IconButton
      key={entry.label}
      icon={entry.icon}
      size="lg"
      variant="ghost"
      aria-label={entry.label}
      tooltip={false}
      tabIndex={-1}
      onPointerDown={keepFocus}
      onMouseDown={keepFocus}
      onClick={entry.run !== undefined ? () => perform(entry.run!, entry.inPlace) : undefined}
    />
  );

  return (
    <div className="cr-mobile-toolbar" role="toolbar" aria-label="Formatting">
      {BUTTONS.map((entry) => {
        if (entry.menu === undefined) return button(entry);
        const items: MenuEntry[] = entry.menu.map((item) => ({ id: item.label, label: item.label, onSelect: () => perform(item.run) }));
        return (
          <DropdownMenu key={entry.label} items={items} placement="top-start" aria-label={entry.label} onOpenChange={setMenuOpen}>
            {button(entry)}
          </DropdownMenu>
        );
      })}
      <IconButton
        icon="paperclip"
        size="lg"
        variant="ghost"
        aria-label="Attach image or file"
        tooltip={false}
        tabIndex={-1}
        onPointerDown={keepFocus}
        onMouseDown={keepFocus}
        onClick={() => {
          const moved = leaveFrontmatter(view.state);
          if (moved !== null) view.dispatch(moved);
          onAttach();
        }}
      />
    </div>
  );
}
