// A specimen of the UI kit, the notices, the dialogs and the panel kit, for
// desktop tests and the screenshot gallery: injected into the real window,
// it hides the page's root, mounts the specimen over it and exposes
// `window.corvaneKit` to drive it. A test fixture, not a screen of the app.
import { DialogHost, modalDialogs, ConfirmBar, ErrorLine, PanelMessage, SectionHeader, Snippet, Chip } from "@corvane/core";
import {
  Button,
  ContextMenu,
  DropdownMenu,
  EmptyState,
  HighlightedText,
  IconButton,
  Kbd,
  Listbox,
  LoadingMark,
  Logo,
  Modal,
  Pill,
  SearchField,
  Select,
  Slider,
  Spinner,
  TextField,
  ToastHost,
  Toggle,
  showToast,
  type MenuEntry,
} from "@corvane/ui";
import { useState, useSyncExternalStore } from "react";
import { createRoot, type Root } from "react-dom/client";

/** What the page logs for tests to read. */
const log: string[] = [];

const MENU: MenuEntry[] = [
  { type: "label", label: "Note" },
  { id: "rename", label: "Rename", icon: "edit", shortcut: "F2", onSelect: () => log.push("select:rename") },
  { id: "reveal", label: "Reveal in explorer", icon: "folder-open", onSelect: () => log.push("select:reveal") },
  { id: "recent", label: "Recent files", icon: "history", disabled: true },
  {
    id: "move",
    label: "Move to",
    icon: "arrow-up",
    items: [
      { id: "move-projects", label: "Projects", onSelect: () => log.push("select:projects") },
      { id: "move-references", label: "References", onSelect: () => log.push("select:references") },
    ],
  },
  { id: "pin", label: "Pinned", checked: true, checkType: "checkbox", onSelect: () => log.push("select:pin") },
  { id: "report", label: "Reading view", checked: false, checkType: "radio" },
  { type: "separator" },
  { id: "remove", label: "Remove", icon: "trash", danger: true, shortcut: "Mod+Delete", onSelect: () => log.push("select:remove") },
];

const SNIPPET = "The old capital sits an hour away by train; in spring the temples of Kyoto fill with visitors from everywhere.";

const LIST = [
  { id: "a", label: "Projects/Plan", secondary: "Projects", icon: "file-text", section: "Recent", highlight: [[9, 13]], meta: <Kbd keys="Mod+1" /> },
  { id: "b", label: "Reading list", secondary: "Books", icon: "book", section: "Recent", highlight: [[0, 2]] },
  { id: "c", label: "<img src=x onerror=alert(1)>", secondary: "A hostile name, shown as text", icon: "file", section: "Notes" },
  { id: "d", label: "Retired idea", icon: "archive", section: "Notes", disabled: true },
] as const;

type ModalState = "none" | "one" | "two";
const modalListeners = new Set<() => void>();
let modalState: ModalState = "none";
function setModals(state: ModalState) {
  modalState = state;
  for (const listener of modalListeners) listener();
}

function Modals() {
  const state = useSyncExternalStore(
    (listener) => {
      modalListeners.add(listener);
      return () => modalListeners.delete(listener);
    },
    () => modalState,
  );
  return (
    <>
      <Modal
        open={state !== "none"}
        title="First dialog"
        onClose={() => {
          log.push("close:first");
          setModals("none");
        }}
        footer={<Button onClick={() => setModals("two")}>Open second</Button>}
      >
        <TextField label="Name" defaultValue="Kyoto" />
        <Button variant="primary">Save</Button>
      </Modal>
      <Modal
        open={state === "two"}
        title="Second dialog"
        size="sm"
        onClose={() => {
          log.push("close:second");
          setModals("one");
        }}
      >
        <Button>Alpha</Button>
        <Button>Omega</Button>
      </Modal>
    </>
  );
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="kit-specimen__section" aria-label={title}>
      <h2 className="cr-eyebrow">{title}</h2>
      <div className="kit-specimen__row">{children}</div>
    </section>
  );
}

function Specimen() {
  const [search, setSearch] = useState("kyoto");
  const [select, setSelect] = useState("comfortable");
  const [slider, setSlider] = useState(64);
  const [active, setActive] = useState(0);
  const [open, setOpen] = useState(true);
  const [chips, setChips] = useState({ notes: true, files: false });
  const [confirming, setConfirming] = useState(false);
  return (
    <div className="kit-specimen">
      <header className="kit-specimen__head">
        <Logo />
        <LoadingMark size={28} />
        <Spinner size={18} label="Working" />
      </header>
      <div className="kit-specimen__grid">
        <Section title="Buttons">
          <Button variant="primary" icon="plus" onClick={() => setModals("one")}>
            Open dialog
          </Button>
          <Button icon="folder-open">Secondary</Button>
          <Button variant="ghost">Ghost</Button>
          <Button variant="danger" icon="trash">
            Delete
          </Button>
          <Button size="sm">Small</Button>
          <Button loading>Saving</Button>
          <IconButton icon="search" aria-label="Search" shortcut="Mod+Shift+F" />
          <IconButton icon="star" aria-label="Starred" pressed />
          <IconButton icon="settings" aria-label="Settings" variant="secondary" />
        </Section>
        <Section title="Menus">
          <DropdownMenu items={MENU} aria-label="Note actions">
            <Button className="cr-menu-trigger" iconEnd="chevron-down">
              Actions
            </Button>
          </DropdownMenu>
          <ContextMenu items={MENU} aria-label="Row actions">
            <div className="kit-specimen__rows" role="list" aria-label="Rows">
              {["Inbox.md", "Projects/Plan.md"].map((name) => (
                <div key={name} role="listitem" tabIndex={0} className="crp-row kit-specimen__ctxrow" data-name={name}>
                  {name}
                </div>
              ))}
            </div>
          </ContextMenu>
        </Section>
        <Section title="Fields">
          <TextField label="Title" placeholder="Untitled" description="Shown in the tab" />
          <TextField label="Folder" defaultValue="../outside" error="Folder names cannot leave the vault" />
          <SearchField value={search} onValueChange={setSearch} />
          <Select
            aria-label="Density"
            value={select}
            onChange={setSelect}
            options={[
              { value: "compact", label: "Compact", group: "Dense" },
              { value: "comfortable", label: "Comfortable", group: "Roomy" },
              { value: "spacious", label: "Spacious", group: "Roomy" },
            ]}
          />
          <Toggle label="Spell check" defaultChecked />
          <Slider aria-label="Font size" value={slider} onChange={setSlider} showValue formatValue={(v) => `${v}%`} />
        </Section>
        <Section title="Labels">
          <Pill>neutral</Pill>
          <Pill tone="accent" icon="tag">
            travel
          </Pill>
          <Pill tone="success">done</Pill>
          <Pill tone="warning">draft</Pill>
          <Pill tone="danger" onRemove={() => undefined}>
            blocked
          </Pill>
          <Pill tone="info" size="sm">
            info
          </Pill>
          <Kbd keys="Mod+Shift+P" />
          <Kbd keys="Mod++" />
          <span className="cr-tag">#evergreen</span>
          <span className="cr-badge">12</span>
          <EmptyState icon="search" title="Nothing found" description="Try fewer words or another spelling." compact />
        </Section>
        <Section title="List">
          <div className="kit-specimen__list">
            <Listbox
              items={LIST as unknown as React.ComponentProps<typeof Listbox>["items"]}
              activeIndex={active}
              onActiveIndexChange={setActive}
              aria-label="Quick results"
              maxHeight={260}
            />
          </div>
          <p>
            <HighlightedText text="Temples and gardens of Kyoto" ranges={[[0, 3], [2, 7], [23, 28]]} />
          </p>
        </Section>
        <Section title="Panels">
          <div className="kit-specimen__panel">
            <SectionHeader label="Linked mentions" count={3} open={open} onToggle={() => setOpen(!open)} />
            {open ? (
              <Snippet
                line={42}
                maxChars={80}
                text={SNIPPET}
                ranges={[[SNIPPET.indexOf("Kyoto"), SNIPPET.indexOf("Kyoto") + 5]]}
              />
            ) : null}
            <div className="kit-specimen__chips">
              <Chip label="Notes" pressed={chips.notes} onClick={() => setChips({ ...chips, notes: !chips.notes })} />
              <Chip label="Files" pressed={chips.files} onClick={() => setChips({ ...chips, files: !chips.files })} />
            </div>
            <ErrorLine message="Could not read Projects/Plan.md" onRetry={() => undefined} />
            {confirming ? (
              <ConfirmBar
                message="Delete 3 notes?"
                confirmLabel="Delete"
                danger
                onConfirm={() => setConfirming(false)}
                onCancel={() => setConfirming(false)}
              />
            ) : (
              <Button size="sm" variant="ghost" icon="trash" onClick={() => setConfirming(true)}>
                Delete…
              </Button>
            )}
          </div>
          <div className="kit-specimen__panel">
            <PanelMessage icon="bookmark" title="No bookmarks yet" description="Bookmark notes, headings and searches to find them here." />
          </div>
        </Section>
      </div>
      <Modals />
      <DialogHost />
      <ToastHost />
    </div>
  );
}

// The specimen's own layout: plain rules, kept out of the product stylesheet.
const SPECIMEN_CSS = `
  .kit-specimen { position: fixed; inset: 0; overflow: auto; background: var(--cr-bg); color: var(--cr-text); padding: 20px 24px; }
  .kit-specimen__head { display: flex; align-items: center; gap: 20px; margin-bottom: 12px; }
  .kit-specimen__grid { display: grid; grid-template-columns: repeat(3, minmax(0, 1fr)); gap: 14px 24px; }
  .kit-specimen__section { display: flex; flex-direction: column; gap: 8px; min-width: 0; }
  .kit-specimen__section h2 { margin: 0; }
  .kit-specimen__row { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; }
  .kit-specimen__list { width: 100%; border: 1px solid var(--cr-border); border-radius: var(--cr-radius-md); background: var(--cr-bg-raised); }
  .kit-specimen__panel { width: 100%; border: 1px solid var(--cr-border); border-radius: var(--cr-radius-md); padding: 4px; }
  .kit-specimen__chips { display: flex; gap: 6px; padding: 6px 8px; }
  .kit-specimen__rows { width: 100%; }
  .kit-specimen__section p { margin: 0; }
`;

let root: Root | null = null;

/** Drives the specimen from desktop tests and gallery scenes. */
const kit = {
  log,
  /** Shows the panel kit's inline confirmation. */
  confirmBar() {
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Delete…");
    button?.click();
  },
  /** Mounts the specimen over the page in a theme. */
  mount(theme: "dark" | "light" = "dark") {
    document.documentElement.dataset.theme = theme;
    if (root) return;
    const style = document.head.appendChild(document.createElement("style"));
    style.textContent = SPECIMEN_CSS;
    const app = document.getElementById("root");
    if (app) app.style.display = "none";
    const host = document.body.appendChild(document.createElement("div"));
    host.id = "kit-specimen";
    root = createRoot(host);
    root.render(<Specimen />);
  },
  openModal(state: ModalState) {
    setModals(state);
  },
  confirm: (title: string) => modalDialogs.confirm({ title, message: "Its notes stay on disk.", confirmLabel: "Remove", destructive: true }),
  prompt: (title: string, validateEmpty: boolean) =>
    modalDialogs.prompt({
      title,
      label: "Note name",
      initialValue: "",
      placeholder: "Untitled",
      validate: validateEmpty ? (text) => (text.trim() === "" ? "Enter a name" : null) : undefined,
    }),
  pick: (title: string) =>
    modalDialogs.pick({
      title,
      items: [
        { label: "Projects", description: "12 notes", icon: "folder", value: "Projects" },
        { label: "References", description: "8 notes", icon: "folder", value: "References" },
        { label: "Reading list", description: "Books", icon: "book", value: "Reading list" },
        { label: "<b>not bold</b>", description: "A folder with markup in its name", icon: "folder", value: "markup" },
      ],
    }),
  toast: showToast,
};

(window as unknown as { corvaneKit: typeof kit }).corvaneKit = kit;
