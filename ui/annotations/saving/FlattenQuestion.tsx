// The question asked once per save when the document holds editable marks: embed them into the
// pages (yes), keep them editable (no), or go back without saving (cancel). Its texts are fixed Thai
// texts and are never translated.

import { useCallback, useRef, useState } from 'react';
import { Modal } from '../../foundation/Modal';

export type FlattenAnswer = 'yes' | 'no' | 'cancel';

export const FLATTEN_QUESTION = 'พบข้อความ วันที่ รูปวาด ลายเซ็น Highlight, Note หรือ Blur ที่ยังแก้ไขได้ในเอกสาร ท่านต้องการฝังส่วนแก้ไขนี้ลงในเอกสารหรือไม่';
const YES = ['ใช่ (YES)', 'ฝังส่วนแก้ไขเป็นส่วนหนึ่งของเอกสาร ไม่สามารถแก้ไขได้อีก (แนะนำ ถ้าเป็นเอกสารส่งต่อ)'];
const NO = ['ไม่ (NO)', 'บันทึกไฟล์และเก็บรายการให้กลับมาแก้หรือลบได้ภายหลัง'];
const CANCEL = ['ยกเลิก (CANCEL)', 'กลับไปทำงานต่อโดยยังไม่บันทึก'];

function FlattenQuestionDialog({ onAnswer }: { onAnswer: (answer: FlattenAnswer) => void }) {
  const option = (answer: FlattenAnswer, [title, line]: string[]) => (
    <button type="button" className="cancel" data-answer={answer} onClick={() => onAnswer(answer)}>
      <strong>{title}</strong>
      <small>{line}</small>
    </button>
  );
  return (
    <Modal label={FLATTEN_QUESTION} role="alertdialog" className="flatten-save-dialog" onEscape={() => onAnswer('cancel')} initialFocus="button[data-answer=cancel]">
      <div data-no-translate translate="no">
        <h2 id="flatten-save-question">{FLATTEN_QUESTION}</h2>
        <div className="flatten-save-options">
          {option('yes', YES)}
          {option('no', NO)}
          {option('cancel', CANCEL)}
        </div>
      </div>
    </Modal>
  );
}

/** The question as a promise: ask() shows it and resolves with the answer; cancel() answers "cancel". */
export function useFlattenQuestion() {
  const [open, setOpen] = useState(false);
  const resolver = useRef<((answer: FlattenAnswer) => void) | null>(null);
  const answer = useCallback((value: FlattenAnswer) => {
    const resolve = resolver.current;
    resolver.current = null;
    setOpen(false);
    resolve?.(value);
  }, []);
  const ask = useCallback(
    () =>
      new Promise<FlattenAnswer>((resolve) => {
        resolver.current?.('cancel');
        resolver.current = resolve;
        setOpen(true);
      }),
    [],
  );
  return {
    ask,
    open,
    pending: () => resolver.current !== null,
    cancel: () => answer('cancel'),
    dialog: open ? <FlattenQuestionDialog onAnswer={answer} /> : null,
  };
}
