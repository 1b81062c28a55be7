// Where in an element's text a point falls, for putting a drop at the caret under the pointer.

type CaretPosition = { offsetNode: Node; offset: number };
type CaretDocument = Document & {
  caretPositionFromPoint?: (x: number, y: number) => CaretPosition | null;
  caretRangeFromPoint?: (x: number, y: number) => Range | null;
};

function caretAt(x: number, y: number): { node: Node; offset: number } | null | undefined {
  const doc = document as CaretDocument;
  if (typeof doc.caretPositionFromPoint === "function") {
    const position = doc.caretPositionFromPoint(x, y);
    return position ? { node: position.offsetNode, offset: position.offset } : null;
  }
  if (typeof doc.caretRangeFromPoint === "function") {
    const range = doc.caretRangeFromPoint(x, y);
    return range ? { node: range.startContainer, offset: range.startOffset } : null;
  }
  return undefined;
}

/**
 * The number of characters of the element's text before the caret position under the point;
 * null when the platform has no caret query or the point is outside the element.
 */
export function caretOffsetInTextElement(element: Element, x: number, y: number): number | null {
  const caret = caretAt(x, y);
  if (!caret || !element.contains(caret.node)) return null;
  const range = document.createRange();
  range.selectNodeContents(element);
  range.setEnd(caret.node, caret.offset);
  return range.toString().length;
}
