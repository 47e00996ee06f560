import { baseName, extName, fileCategory, stemName } from "@corvane/shared-types";
import { Icon, type IconName } from "@corvane/ui";
import { Component, memo, useContext, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { CanvasNode } from "../canvasData";
import { CardEnvironmentContext } from "./cardEnvironment";
import { cardSummary } from "./cardText";
import { cssColor } from "./colors";
import { displayHost } from "./linkCards";
import { LinkCardBody, NotePreview, TextCardBody, useIndexVersion, useNear } from "./CardMarkdown";

/** The per-card facts a card is redrawn for. */
export interface CanvasNodeCardProps {
  node: CanvasNode;
  canvasPath: string;
  selected: boolean;
  single: boolean;
  editing: boolean;
  readOnly: boolean;
}

const SIDES = ["top", "right", "bottom", "left"] as const;
const HANDLES = ["nw", "ne", "se", "sw"] as const;
const SHORT_CARD = 80;
const GROWN_PADDING = 24;

const CATEGORY_ICONS: Readonly<Record<string, IconName>> = { image: "image", pdf: "pdf", audio: "audio", video: "video", note: "file-text", canvas: "canvas" };

function accessibleName(node: CanvasNode, selected: boolean): string {
  let name: string;
  if (node.type === "text") name = `Text card: ${cardSummary(node) || "empty"}`;
  else if (node.type === "file") name = `${fileCategory(node.file ?? "") === "note" ? "Note" : "File"} card: ${baseName(node.file ?? "")}`;
  else if (node.type === "link") name = `Link card: ${displayHost(node.url ?? "")}`;
  else name = `Group: ${node.label || "untitled"}`;
  return selected ? `${name} (selected)` : name;
}

/** One node of the canvas: its card (or group frame) in world units, with connectors and handles. */
export const CanvasNodeCard = memo(function CanvasNodeCard(props: CanvasNodeCardProps) {
  // A card whose data cannot be drawn shows its error in its place; the rest of the canvas goes on.
  return (
    <CardErrorBoundary node={props.node}>
      <NodeCard {...props} />
    </CardErrorBoundary>
  );
});

function NodeCard({ node, canvasPath, selected, single, editing, readOnly }: CanvasNodeCardProps) {
  const color = cssColor(node.color);
  const style: CSSProperties & Record<string, string | number> = { left: node.x, top: node.y, width: node.width, height: node.height };
  if (color !== undefined) style["--cv-color"] = color;
  const group = node.type === "group";
  return (
    <div
      className="cv-node"
      style={style}
      data-node-id={node.id}
      data-type={node.type}
      data-colored={color !== undefined}
      data-selected={selected}
      data-single={single}
      data-editing={editing}
      data-readonly={readOnly}
      tabIndex={editing ? undefined : -1}
      role="group"
      aria-roledescription={group ? "group" : "card"}
      aria-label={accessibleName(node, selected)}
    >
      <div className="cv-node__body">
        {node.type === "text" ? <TextCard node={node} canvasPath={canvasPath} editing={editing} readOnly={readOnly} /> : null}
        {node.type === "file" ? <FileCard path={node.file ?? ""} subpath={node.subpath} /> : null}
        {node.type === "link" ? <LinkCardBody url={node.url ?? ""} /> : null}
        {group ? <GroupLabel node={node} editing={editing} /> : null}
      </div>
      {group ? null : <div className="cv-lod">{cardSummary(node)}</div>}
      {readOnly ? null : SIDES.map((side) => <div key={side} className="cv-connector" data-side={side} aria-hidden="true" />)}
      {single && !readOnly && !editing ? HANDLES.map((handle) => <div key={handle} className="cv-handle" data-handle={handle} aria-hidden="true" />) : null}
    </div>
  );
}

/** Catches what one card throws while drawing and shows the card with its error; a changed node tries again. */
class CardErrorBoundary extends Component<{ node: CanvasNode; children: ReactNode }, { error: string | null; node: CanvasNode }> {
  override state = { error: null as string | null, node: this.props.node };

  static getDerivedStateFromError(error: unknown): { error: string } {
    return { error: error instanceof Error ? error.message : String(error) };
  }

  static getDerivedStateFromProps(props: { node: CanvasNode }, state: { error: string | null; node: CanvasNode }) {
    return props.node === state.node ? null : { error: null, node: props.node };
  }

  override componentDidCatch(error: unknown): void {
    console.error("[corvane/canvas] a card could not be drawn", error);
  }

  override render(): ReactNode {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const node = this.props.node;
    const finite = (value: number, fallback: number) => (Number.isFinite(value) ? value : fallback);
    return (
      <div
        className="cv-node cv-node--failed"
        style={{ left: finite(node.x, 0), top: finite(node.y, 0), width: finite(node.width, 250), height: finite(node.height, 60) }}
        data-node-id={node.id}
        data-type={node.type}
        data-failed="true"
        tabIndex={-1}
        role="group"
        aria-roledescription="card"
        aria-label="Card that could not be drawn"
      >
        <div className="cv-node__body">
          <div className="cv-note-error">{`This card could not be drawn: ${error}`}</div>
        </div>
      </div>
    );
  }
}

function TextCard({ node, canvasPath, editing, readOnly }: { node: CanvasNode; canvasPath: string; editing: boolean; readOnly: boolean }) {
  if (editing) return <CardEditor node={node} />;
  return <TextCardBody id={node.id} text={node.text ?? ""} from={canvasPath} readOnly={readOnly} />;
}

function CardEditor({ node }: { node: CanvasNode }) {
  const env = useContext(CardEnvironmentContext)!;
  const ref = useRef<HTMLTextAreaElement | null>(null);
  useLayoutEffect(() => {
    const area = ref.current;
    if (area === null) return;
    area.focus({ preventScroll: true });
    area.setSelectionRange(area.value.length, area.value.length);
    return () => {
      // Editing ended: a short card grows to show what was written.
      const needed = area.scrollHeight + GROWN_PADDING;
      const current = env.controller.doc.getNode(node.id);
      if (current !== undefined && current.height <= SHORT_CARD && needed > current.height) env.controller.growToHeight(node.id, needed);
    };
  }, [env, node.id]);
  return (
    <textarea
      ref={ref}
      className="cv-editor cv-scroll"
      spellCheck
      aria-label="Card text (Markdown)"
      placeholder="Write something... Markdown works here."
      value={node.text ?? ""}
      onChange={(event) => env.controller.setText(node.id, event.target.value)}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Escape" || (event.key === "Enter" && (event.ctrlKey || event.metaKey))) {
          event.preventDefault();
          env.controller.stopEdit();
        }
      }}
    />
  );
}

function GroupLabel({ node, editing }: { node: CanvasNode; editing: boolean }) {
  const env = useContext(CardEnvironmentContext)!;
  const ref = useRef<HTMLInputElement | null>(null);
  useLayoutEffect(() => {
    if (!editing) return;
    ref.current?.focus({ preventScroll: true });
    ref.current?.select();
  }, [editing]);
  if (editing) {
    return (
      <div className="cv-group__label">
        <input
          ref={ref}
          className="cv-group__input"
          aria-label="Group label"
          placeholder="Group label"
          value={node.label ?? ""}
          onChange={(event) => env.controller.setGroupLabel(node.id, event.target.value)}
          onKeyDown={(event) => {
            event.stopPropagation();
            if (event.key === "Escape" || event.key === "Enter") {
              event.preventDefault();
              env.controller.stopEdit();
            }
          }}
        />
      </div>
    );
  }
  return <div className="cv-group__label" data-empty={!node.label}>{node.label || "Group"}</div>;
}

function Chip({ icon, name, detail }: { icon: IconName; name: string; detail: string }) {
  return (
    <div className="cv-chip">
      <Icon name={icon} size={28} />
      <div className="cv-chip__text">
        <div className="cv-chip__name">{name}</div>
        <div className="cv-chip__detail">{detail}</div>
      </div>
    </div>
  );
}

function FileCard({ path, subpath }: { path: string; subpath: string | undefined }) {
  const env = useContext(CardEnvironmentContext)!;
  useIndexVersion(path);
  const entry = env.vault.getEntry(path);
  const category = entry?.category ?? fileCategory(path);
  const note = category === "note";
  const icon: IconName = CATEGORY_ICONS[category] ?? "file";
  const title = note ? env.vault.getNote(path)?.title || stemName(path) : baseName(path);
  const heavy = entry !== undefined && (note || category === "image" || category === "pdf" || category === "video");
  return (
    <div className="cv-file">
      <div className="cv-file__head">
        <Icon name={icon} size={14} />
        <span className="cv-file__title">{title}</span>
        {subpath ? <span className="cv-file__sub">{subpath}</span> : null}
      </div>
      <div className={heavy ? "cv-file__body cv-heavy" : "cv-file__body"}>
        {entry === undefined
          ? <Chip icon="warning" name={baseName(path)} detail="File not found in this vault" />
          : note
            ? <NotePreview path={path} subpath={subpath} />
            : <MediaBody path={path} category={category} />}
      </div>
    </div>
  );
}

function MediaBody({ path, category }: { path: string; category: string }) {
  const env = useContext(CardEnvironmentContext)!;
  const ref = useRef<HTMLDivElement | null>(null);
  const near = useNear(ref);
  const version = useIndexVersion(path);
  const media = category === "image" || category === "pdf" || category === "audio" || category === "video";
  const [url, setUrl] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    if (!near || !media) return;
    let current = true;
    setFailed(false);
    env.vault.getResourceUrl(path).then(
      (address) => {
        if (current) setUrl(address);
      },
      () => {
        if (current) setFailed(true);
      },
    );
    return () => {
      current = false;
    };
  }, [env, path, near, media, version]);
  const name = baseName(path);
  let body;
  if (!media) {
    const extension = extName(path);
    body = <Chip icon={category === "canvas" ? "canvas" : "file"} name={name} detail={extension ? extension.toUpperCase() : "File"} />;
  } else if (failed && category === "image") {
    body = <Chip icon="warning" name={name} detail="Could not load the image" />;
  } else if (failed && category === "pdf") {
    body = <Chip icon="warning" name={name} detail="Could not load the PDF" />;
  } else if (url === null) {
    body = null;
  } else if (category === "image") {
    body = <img className="cv-media cv-media--image" src={url} alt={name} draggable={false} onError={() => setFailed(true)} />;
  } else if (category === "pdf") {
    body = <iframe className="cv-media cv-media--pdf" src={url} title={name} />;
  } else if (category === "audio") {
    body = (
      <div className="cv-audio">
        <Icon name="audio" size={28} />
        <audio src={url} controls preload="metadata" />
      </div>
    );
  } else {
    body = <video className="cv-media cv-media--video" src={url} controls preload="metadata" />;
  }
  return <div ref={ref} className="cv-file__media">{body}</div>;
}
