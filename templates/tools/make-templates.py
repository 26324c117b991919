#!/usr/bin/env python3
"""Writes the four bundled templates. The twenty herd sections of the read-out and group
reports differ only in their numbers, so they are generated; edit the .fr3 files directly for
an installation's own layout, or change this script and run it again for the bundled ones."""
import os
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)

PRODUCER = 'frxDBDataset30'


def attrs(**kw):
    return ''.join(f' {k}={quoteattr(str(v))}' for k, v in kw.items())


def text(content, **kw):
    return f'<text{attrs(**kw)}>{escape(content)}</text>'


def page_header(title, width):
    return f'''    <pageHeader height="9">
      {text(title, left=0, top=0, width=width * 0.6, height=6, fontSize=8, italic='true', color='#404040')}
      {text(f'Producent: [{PRODUCER}."PRODUCENT"]', left=width * 0.6, top=0, width=width * 0.4, height=6, fontSize=8, align='right', color='#404040')}
      <line x1="0" y1="7" x2="{width}" y2="7" width="0.3"/>
    </pageHeader>'''


def page_footer(width):
    return f'''    <pageFooter height="8">
      <line x1="0" y1="1" x2="{width}" y2="1" width="0.3"/>
      {text('Wydrukowano: [DATE]', left=0, top=2, width=80, height=5, fontSize=7, color='#404040')}
      {text('KV_DSB', left=width / 2 - 20, top=2, width=40, height=5, fontSize=7, align='center', color='#404040')}
      {text('Strona [PAGE] z [TOTALPAGES]', left=width - 60, top=2, width=60, height=5, fontSize=8, align='right')}
    </pageFooter>'''


def producer_title(title, width, extra=''):
    p = PRODUCER
    return f'''    <reportTitle height="34">
      {text(title, left=0, top=1, width=width, height=9, fontSize=15, bold='true')}
      <rect left="0" top="12" width="{width}" height="19" fill="#F2F2F2" frame="all" frameWidth="0.2"/>
      {text('Numer producenta:', left=2, top=13, width=40, height=5, fontSize=9, color='#404040')}
      {text(f'[{p}."PRODUCENT"]', name='ProducentNumer', left=42, top=13, width=60, height=5, fontSize=9, bold='true')}
      {text('Nazwa:', left=2, top=18.5, width=40, height=5, fontSize=9, color='#404040')}
      {text(f'[{p}."NAZWA"]', name='ProducentNazwa', left=42, top=18.5, width=width - 44, height=5, fontSize=9, bold='true')}
      {text('Stan zwierząt na dzień:', left=2, top=24.5, width=40, height=5, fontSize=9, color='#404040')}
      {text(f'[{p}."DATA1"]', left=42, top=24.5, width=25, height=5, fontSize=9, bold='true', format='date:dd.MM.yyyy')}
      {text('Wiek na dzień:', left=70, top=24.5, width=27, height=5, fontSize=9, color='#404040')}
      {text(f'[{p}."DATA3"]', left=97, top=24.5, width=25, height=5, fontSize=9, bold='true', format='date:dd.MM.yyyy')}
      {text('Pobrano:', left=125, top=24.5, width=18, height=5, fontSize=9, color='#404040')}
      {text(f'[{p}."DATA2"]', left=143, top=24.5, width=25, height=5, fontSize=9, bold='true', format='date:dd.MM.yyyy')}{extra}
    </reportTitle>'''


def columns_row(cols, top, height, header):
    """cols: list of (caption, width, expression, extra attrs for the cell)."""
    out = []
    x = 0.0
    for caption, w, expr, extra in cols:
        if header:
            out.append(text(caption, left=round(x, 2), top=top, width=w, height=height, fontSize=7, bold='true',
                            align='center', wordWrap='true', fill='#D9D9D9', frame='all', frameWidth=0.2))
        else:
            kind = extra.pop('kind', 'text') if extra else 'text'
            base = dict(left=round(x, 2), top=top, width=w, height=height)
            if kind == 'checkbox':
                # A small square box in the middle of the cell, clear of the cell's frame.
                side = min(w, height) * 0.6
                box = dict(left=round(x + (w - side) / 2, 2), top=round(top + (height - side) / 2, 2),
                           width=round(side, 2), height=round(side, 2))
                out.append(f'<checkbox{attrs(**box)} field={quoteattr(expr)} frameWidth="0.2"/>')
                out.append(f'<rect{attrs(**base)} frame="all" frameWidth="0.1" frameColor="#808080"/>')
            else:
                base.update(fontSize=7, frame='all', frameWidth=0.1, frameColor='#808080')
                base.update(extra or {})
                out.append(text(expr, **base))
        x += w
    return '\n        '.join(out)


def master(n, ds, cols, row_h, header_h, section_title, footer, start_new_page, name_prefix='', mv=True,
           stretch=False, print_if_empty=False, filter_=None):
    name = f'{n}'
    title_obj = ''
    if mv:
        title_obj = text(section_title, name=f'MV{n}', left=0, top=0, width=120, height=7, fontSize=11, bold='true')
    else:
        title_obj = text(section_title, left=0, top=0, width=120, height=7, fontSize=11, bold='true')
    head_cols = columns_row([(c, w, e, None) for c, w, e, _ in cols], 8, header_h, True)
    row_cols = columns_row([(c, w, e, dict(x) if x else None) for c, w, e, x in cols], 0, row_h, False)
    extra = ''
    if print_if_empty:
        extra += ' printIfEmpty="true"'
    if filter_:
        extra += f' filter={quoteattr(filter_)}'
    if stretch:
        extra += ' stretch="true"'
    return f'''    <masterData name="MasterData{name}" dataSet="{ds}" height="{row_h}"{extra}>
      <header name="Header{name}" height="{8 + header_h}" startNewPage="{'true' if start_new_page else 'false'}" reprintOnNewPage="true">
        {title_obj}
        {head_cols}
      </header>
        {row_cols}
      <footer name="Footer{name}" height="9">
        {footer}
      </footer>
    </masterData>'''


def write(name, body):
    path = os.path.join(OUT, name)
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write(body)
    print('wrote', path)


def report(name, page_attrs, parts):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<!-- KV_DSB report template; the format is described in README.md of the templates folder. -->\n'
            f'<report name={quoteattr(name)} version="1">\n'
            f'  <page{page_attrs}>\n' + '\n'.join(parts) + '\n  </page>\n</report>\n')


# ---- Rozczytane zwierzęta
W = 190
PAGE = ' paper="A4" orientation="portrait" marginLeft="10" marginTop="8" marginRight="10" marginBottom="8"'


def animal_cols(ds):
    d = ds
    return [
        ('Lp.', 9, '[LINE]', {'align': 'right'}),
        ('Numer identyfikacyjny', 30, f'[{d}."NumerIdentyfikacyjny"]', {}),
        ('Płeć', 17, f'[{d}."Plec"]', {}),
        ('Data urodzenia', 19, f'[{d}."DataUrodzenia"]', {'format': 'date:dd.MM.yyyy', 'align': 'center'}),
        ('Wiek (m-ce)', 11, f'[{d}."Wiek"]', {'align': 'right'}),
        ('Typ użytkowy', 26, f'[{d}."TypUzytkowy"]', {}),
        ('Kierunek użytkowania', 26, f'[{d}."KierunekUzytkowania"]', {}),
        ('Kod grupy', 10, f'[{d}."Rozpatrzono"]', {'align': 'center'}),
        ('Grupa technologiczna', 42, f'[{d}."GdzieRozpatrzono"]', {'wordWrap': 'true'}),
    ]


def animal_footer(ds, label):
    return text(f'{label} [COUNT]', left=W - 90, top=1.5, width=90, height=6, fontSize=9, bold='true', align='right')


parts = [page_header('Rozczytane zwierzęta', W), producer_title('Rozczytane zwierzęta', W)]
parts.append(master(29, 'frxDBDataset29', animal_cols('frxDBDataset29'), 4.6, 8, 'Ogółem (wszystkie stada)',
                    animal_footer('frxDBDataset29', 'Razem zwierząt ogółem:'), False, mv=False, stretch=True))
for n in range(1, 21):
    ds = f'frxDBDataset{n}'
    parts.append(master(n, ds, animal_cols(ds), 4.6, 8, 'Stado: ', animal_footer(ds, 'Razem zwierząt w stadzie:'),
                        True, stretch=True))
parts.append(page_footer(W))
write('Rozczytane zwierzęta.fr3', report('Rozczytane zwierzęta', PAGE, parts))


# ---- Grupy technologiczne
def group_cols(ds):
    d = ds
    return [
        ('Lp.', 10, '[LINE]', {'align': 'right'}),
        ('Grupa technologiczna', 88, f'[{d}."GT"]', {}),
        ('Zakres wieku (m-ce)', 44, f'[{d}."ZakresWieku"]', {'align': 'center'}),
        ('Ilość', 24, f'[{d}."Ilosc"]', {'align': 'right', 'bold': 'true'}),
        ('Inf. dod.', 24, f'[{d}."IloscPom"]', {'align': 'right'}),
    ]


def group_footer(ds, label):
    return (text(label, left=0, top=0, width=142, height=6, fontSize=9, bold='true', align='right', frame='all',
                 frameWidth=0.2, fill='#F2F2F2') + '\n        ' +
            text(f'[SUM({ds}."Ilosc")]', left=142, top=0, width=24, height=6, fontSize=9, bold='true',
                 align='right', frame='all', frameWidth=0.2, fill='#F2F2F2', format='number:0') + '\n        ' +
            text('', left=166, top=0, width=24, height=6, frame='all', frameWidth=0.2, fill='#F2F2F2'))


parts = [page_header('Grupy technologiczne', W), producer_title('Grupy technologiczne', W)]
parts.append(master(29, 'frxDBDataset29', group_cols('frxDBDataset29'), 5, 8, 'Ogółem (wszystkie stada)',
                    group_footer('frxDBDataset29', 'Razem zwierząt ogółem:'), False, mv=False))
for n in range(1, 21):
    ds = f'frxDBDataset{n}'
    parts.append(master(n, ds, group_cols(ds), 5, 8, 'Stado: ', group_footer(ds, 'Razem zwierząt w stadzie:'), True))
parts.append(page_footer(W))
write('Grupy technologiczne.fr3', report('Grupy technologiczne', PAGE, parts))

# ---- Rozczytane zwierzęta z filtrem
d = 'frxDBDataset1'
cols = [
    ('Lp.', 9, '[LINE]', {'align': 'right'}),
    ('Zazn.', 8, f'{d}."ZAZNACZONE"', {'kind': 'checkbox'}),
    ('Stado', 10, f'[{d}."STADO"]', {'align': 'center'}),
    ('Numer identyfikacyjny', 29, f'[{d}."NumerIdentyfikacyjny"]', {}),
    ('Płeć', 15, f'[{d}."Plec"]', {}),
    ('Data urodzenia', 18, f'[{d}."DataUrodzenia"]', {'format': 'date:dd.MM.yyyy', 'align': 'center'}),
    ('Wiek (m-ce)', 12, f'[{d}."Wiek"]', {'align': 'right'}),
    ('Typ użytkowy', 22, f'[{d}."TypUzytkowy"]', {}),
    ('Kierunek użytkowania', 22, f'[{d}."KierunekUzytkowania"]', {}),
    ('Kod grupy', 9, f'[{d}."Rozpatrzono"]', {'align': 'center'}),
    ('Grupa technologiczna', 36, f'[{d}."GdzieRozpatrzono"]', {'wordWrap': 'true'}),
]
footer = (text('Razem zwierząt na wydruku: [COUNT]', left=0, top=1.5, width=95, height=6, fontSize=9, bold='true') +
          '\n        ' +
          text(f'Zaznaczonych: [SUM({d}."ZAZNACZONE")]', left=W - 80, top=1.5, width=80, height=6, fontSize=9,
               bold='true', align='right'))
parts = [page_header('Rozczytane zwierzęta (wybrane w tabeli)', W),
         producer_title('Rozczytane zwierzęta (wybrane w tabeli)', W)]
parts.append(master(1, d, cols, 4.6, 8, 'Zwierzęta według filtra tabeli', footer, False, mv=False, stretch=True,
                    print_if_empty=True))
parts.append(page_footer(W))
write('Rozczytane zwierzęta z filtrem.fr3', report('Rozczytane zwierzęta z filtrem', PAGE, parts))

# ---- Zgłoszenie zmieny TUKU
WL = 277
PAGE_L = ' paper="A4" orientation="landscape" marginLeft="10" marginTop="8" marginRight="10" marginBottom="8"'
cols = [
    ('Lp.', 8, '[LINE]', {'align': 'right'}),
    ('Stado', 12, f'[{d}."STADO"]', {'align': 'center'}),
    ('Numer identyfikacyjny', 28, f'[{d}."NumerIdentyfikacyjny"]', {}),
    ('Typ użytkowy', 24, f'[{d}."TU_OLD"]', {}),
    ('Kierunek przed zmianą', 26, f'[{d}."KU_OLD"]', {}),
    ('Nowy kierunek', 16, f'[{d}."KU_NEW"]', {'align': 'center', 'bold': 'true'}),
    ('Numer dokumentu', 34, f'[{d}."NumerDokumentu"]', {}),
    ('Status', 12, f'[{d}."ST_KOD"]', {'align': 'center'}),
    ('Opis statusu', 35, f'[{d}."ST_OPIS"]', {'wordWrap': 'true'}),
    ('Komunikat', 36, f'[{d}."Komunikat"]', {'wordWrap': 'true'}),
    ('Błędy', 46, f'[{d}."BLEDY"]', {'wordWrap': 'true', 'color': '#B00000'}),
]
footer = text('Razem zgłoszeń: [COUNT]', left=0, top=1.5, width=95, height=6, fontSize=9, bold='true')
extra = '\n      ' + text('Data wydruku: [DATE]', left=WL - 60, top=1, width=60, height=6, fontSize=9, align='right')
parts = [page_header('Zgłoszenie zmiany kierunku użytkowania', WL),
         producer_title('Zgłoszenie zmiany kierunku użytkowania', WL, extra)]
parts.append(master(1, d, cols, 5, 8, 'Wysłane zgłoszenia', footer, False, mv=False, stretch=True,
                    print_if_empty=True))
parts.append(page_footer(WL))
write('Zgłoszenie zmieny TUKU.fr3', report('Zgłoszenie zmieny TUKU', PAGE_L, parts))
