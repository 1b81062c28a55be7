import type { Metadata } from "next";
import { BoardMainPlaceholder } from "./BoardMainPlaceholder";

export const metadata: Metadata = {
  title: "통합 보드",
};

export default function IntegratedBoardRoute() {
  return <BoardMainPlaceholder />;
}
