import {
  Archive, ArrowClockwise, ArrowCounterClockwise, ArrowDown, ArrowLeft, ArrowRight, ArrowSquareIn, ArrowSquareOut,
  ArrowUp, ArrowUpRight, ArrowsClockwise, ArrowsDownUp, ArrowsIn, ArrowsOut, ArrowsOutCardinal, Bell, BookOpen,
  BookmarkSimple, BracketsCurly, CalendarBlank, CaretDown, CaretLeft, CaretRight, CaretUp, CaretUpDown, Check,
  CheckCircle, CheckSquare, Circle, CircleNotch, Clock, ClockCounterClockwise, Code, CodeBlock, Columns, Command,
  Copy, CornersOut, Cursor, Database, DotOutline, DotsSixVertical, DotsThree, DotsThreeVertical, DownloadSimple, Eye,
  EyeSlash, File, FileAudio, FilePdf, FilePlus, FileText, FileVideo, Folder, FolderOpen, FolderPlus, FrameCorners,
  Funnel, Gear, Globe, Graph, Hash, HighlighterCircle, House, Image, Info, Keyboard, Layout, LinkBreak, LinkSimple,
  List, ListBullets, ListDashes, ListNumbers, Lock, MagnifyingGlass, MagnifyingGlassMinus, MagnifyingGlassPlus,
  Microphone, Minus, Moon, Palette, Paperclip, Pause, PencilSimple, Play, Plus, PushPin, PuzzlePiece, Question,
  Quotes, Record, Rows, ShareNetwork, Shuffle, SidebarSimple, SlidersHorizontal, Sparkle, Star, Stop, Sun, Table,
  Tag, TextB, TextH, TextItalic, TextStrikethrough, TextT, TextUnderline, Trash, UploadSimple, Warning,
  WarningCircle, X, XCircle, type Icon as PhosphorIcon, type IconWeight,
} from "@phosphor-icons/react";
import type { SVGProps } from "react";
import { cx } from "./cx";

// Each name of the registry and its glyph; `mirrored` glyphs are drawn flipped.
const GLYPHS = {
  folder: Folder, "folder-open": FolderOpen, "folder-plus": FolderPlus, file: File, "file-text": FileText,
  "file-plus": FilePlus, pdf: FilePdf, audio: FileAudio, video: FileVideo, image: Image, paperclip: Paperclip,
  archive: Archive, canvas: FrameCorners, graph: Graph, database: Database, properties: SlidersHorizontal,
  template: Layout, book: BookOpen, search: MagnifyingGlass, tag: Tag, hash: Hash, bookmark: BookmarkSimple,
  link: LinkSimple, unlink: LinkBreak, backlink: ArrowSquareIn, "outgoing-link": ArrowUpRight, outline: ListDashes,
  "sidebar-left": SidebarSimple, "sidebar-right": SidebarSimple, "split-right": Columns, "split-down": Rows,
  home: House, menu: List, back: ArrowLeft, forward: ArrowRight, "arrow-up": ArrowUp, "arrow-down": ArrowDown,
  external: ArrowSquareOut, settings: Gear, plus: Plus, minus: Minus, x: X, "chevron-right": CaretRight,
  "chevron-down": CaretDown, "chevron-left": CaretLeft, "chevron-up": CaretUp, "chevron-updown": CaretUpDown,
  more: DotsThree, "more-vertical": DotsThreeVertical, "drag-handle": DotsSixVertical, command: Command,
  keyboard: Keyboard, palette: Palette, puzzle: PuzzlePiece, sparkle: Sparkle, sun: Sun, moon: Moon, globe: Globe,
  lock: Lock, eye: Eye, "eye-off": EyeSlash, star: Star, bell: Bell, question: Question, trash: Trash, copy: Copy,
  edit: PencilSimple, download: DownloadSimple, upload: UploadSimple, refresh: ArrowsClockwise,
  undo: ArrowCounterClockwise, redo: ArrowClockwise, history: ClockCounterClockwise, clock: Clock,
  calendar: CalendarBlank, random: Shuffle, filter: Funnel, sort: ArrowsDownUp, pin: PushPin, share: ShareNetwork,
  check: Check, "check-circle": CheckCircle, "x-circle": XCircle, info: Info, warning: Warning,
  error: WarningCircle, bold: TextB, italic: TextItalic, strikethrough: TextStrikethrough, underline: TextUnderline,
  highlight: HighlighterCircle, heading: TextH, text: TextT, code: Code, "code-block": CodeBlock,
  braces: BracketsCurly, list: ListBullets, "list-ordered": ListNumbers, checkbox: CheckSquare, quote: Quotes,
  table: Table, cursor: Cursor, move: ArrowsOutCardinal, "zoom-in": MagnifyingGlassPlus,
  "zoom-out": MagnifyingGlassMinus, maximize: ArrowsOut, minimize: ArrowsIn, fit: CornersOut, play: Play,
  pause: Pause, stop: Stop, record: Record, mic: Microphone, circle: Circle, dot: DotOutline, loader: CircleNotch,
} as const satisfies Record<string, PhosphorIcon>;

const MIRRORED: ReadonlySet<string> = new Set(["sidebar-right"]);

/** A name of the icon registry. */
export type IconName = keyof typeof GLYPHS;

/** The registry's 116 icon names. */
export const ICON_NAMES: readonly IconName[] = Object.keys(GLYPHS) as IconName[];

/** The weights a glyph can be drawn in. */
export type { IconWeight };

const warnedNames = new Set<string>();

/** Whether `name` is in the icon registry. */
export function isIconName(name: string): name is IconName {
  return Object.prototype.hasOwnProperty.call(GLYPHS, name);
}

/** Props of `Icon`. */
export interface IconProps extends Omit<SVGProps<SVGSVGElement>, "ref"> {
  name: IconName | (string & {});
  size?: number;
  weight?: IconWeight;
  title?: string;
}

/**
 * Draws a registry glyph. An unknown name draws the Question glyph and warns
 * once per name for the page's life.
 */
export function Icon({ name, size = 16, weight = "regular", title, className, ...rest }: IconProps) {
  const known = isIconName(name);
  if (!known && !warnedNames.has(name)) {
    warnedNames.add(name);
    console.warn(`[@corvane/ui] Unknown icon name "${name}"; rendering the fallback glyph.`);
  }
  const Glyph: PhosphorIcon = known ? GLYPHS[name] : Question;
  const labelled = title !== undefined || rest["aria-label"] !== undefined;
  const marker = known ? { "data-icon": name } : { "data-icon-fallback": name };
  return (
    <Glyph
      {...rest}
      {...marker}
      size={size}
      weight={weight}
      mirrored={known && MIRRORED.has(name)}
      className={cx("cr-icon", className)}
      role={labelled ? "img" : undefined}
      aria-hidden={labelled ? undefined : true}
      focusable="false"
    >
      {title !== undefined ? <title>{title}</title> : null}
    </Glyph>
  );
}
