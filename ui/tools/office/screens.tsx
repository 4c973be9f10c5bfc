// The four conversion screens of the tool catalogue: the conversion screen of each kind.

import { forwardRef } from 'react';
import type { ToolScreen, ToolScreenApi, ToolScreenProps } from '../../foundation/toolScreen';
import type { ConverterKind } from './converterKinds';
import { OfficeConverterScreen } from './OfficeConverterScreen';

function screenOf(kind: ConverterKind): ToolScreen {
  return forwardRef<ToolScreenApi, ToolScreenProps>(function ConverterScreen(props, ref) {
    return <OfficeConverterScreen {...props} kind={kind} ref={ref} />;
  }) as ToolScreen;
}

export const WordToPdfScreen = screenOf('word');
export const ExcelToPdfScreen = screenOf('excel');
export const PowerPointToPdfScreen = screenOf('powerpoint');
export const HtmlToPdfScreen = screenOf('html');
