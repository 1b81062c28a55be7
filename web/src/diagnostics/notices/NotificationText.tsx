import { Fragment, type ReactNode } from "react";

// A notice's texts come from a feed nobody signs: they are rendered as React text nodes only.
// Two things are read from them, nothing else: line breaks and "**bold**" runs.

/** The content's written escape sequences (backslash r n, backslash n, backslash r) as line breaks. */
export function unescapeLineBreaks(content: string): string {
  return content.replace(/\\r\\n|\\n|\\r/g, "\n");
}

/** One line's pieces: plain texts, and the bold runs without their asterisks. */
export function splitBoldRuns(line: string): { text: string; bold: boolean }[] {
  const pieces: { text: string; bold: boolean }[] = [];
  const bold = /\*\*([^*\r\n]+)\*\*/g;
  let at = 0;
  for (let match = bold.exec(line); match; match = bold.exec(line)) {
    if (match.index > at) pieces.push({ text: line.slice(at, match.index), bold: false });
    pieces.push({ text: match[1], bold: true });
    at = match.index + match[0].length;
  }
  if (at < line.length) pieces.push({ text: line.slice(at), bold: false });
  return pieces;
}

export function NotificationContent({ content }: { content: string }): ReactNode {
  const lines = unescapeLineBreaks(content).split(/\r\n|\r|\n/);
  return lines.map((line, index) => (
    <Fragment key={index}>
      {splitBoldRuns(line).map((piece, pieceIndex) =>
        piece.bold ? <strong key={pieceIndex}>{piece.text}</strong> : <Fragment key={pieceIndex}>{piece.text}</Fragment>,
      )}
      {index < lines.length - 1 ? <br /> : null}
    </Fragment>
  ));
}

const LABEL_DASH = " — ";

/** A poll option's label: the part before " — " in bold, the rest from the dash on in normal weight. */
export function VoteOptionLabel({ label }: { label: string }): ReactNode {
  const at = label.indexOf(LABEL_DASH);
  if (at < 0) return label;
  return (
    <>
      <strong>{label.slice(0, at)}</strong>
      {label.slice(at)}
    </>
  );
}
